#pragma once

#include "link/ReadoutResult.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The journal of read-outs: every read-out a program of the lab made, kept
// in a database of its own, with each measurement once per meter however
// often it was read, so that any read-out can be restored exactly, in its
// order, and a technician knows what is new.
//
// Two engines take the same queries: a SQLite file beside the settings, or
// a lab's PostgreSQL server shared by several computers
// ("postgresql://user@host:port/database"; the password comes from libpq's
// own ~/.pgpass). Each engine has its own migrations, applied in order; one
// transaction a read-out, so that a program killed in the middle leaves the
// journal as it was before.
class HistoryDatabase {
public:
    // Opens the journal at location, creating it and its schema as needed;
    // IsOpen() and Error() tell how that went. A SQLite file that is no
    // database or a damaged one is moved aside as "<path>.corrupt-<time>",
    // kept for whoever wants to look into it, and a new journal started in
    // its place (MovedAside() names the kept file).
    explicit HistoryDatabase(const QString& location);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    bool IsOpen() const { return open_; }
    // Why the journal could not be opened or written last, in words for the
    // user ("диск заполнен"), the engine's own text after them.
    QString Error() const { return error_; }
    QString MovedAside() const { return movedAside_; }
    int SchemaVersion() const;
    bool IsServer() const { return server_; }

    struct Stored {
        std::int64_t readout = 0;  // 0: nothing stored, error says why
        int fresh = 0;             // measurements the journal did not have
        bool verified = false;     // committed, and read back equal
        QString error;
        QString movedAside;        // a damaged journal kept aside on the way
    };
    Stored Store(const ReadoutResult& result);

    struct Readout {
        std::int64_t id = 0;
        QString meter;
        QString link;
        QDateTime started;
        QDateTime finished;
        int announced = 0;
        int stored = 0;
        int fresh = 0;
        bool complete = false;
    };
    // Newest first.
    std::vector<Readout> Readouts() const;
    // The read-out's records as it stored them, 24 bytes each, in order;
    // empty for a read-out the journal does not hold.
    QByteArray Restore(std::int64_t readout) const;
    // Takes the read-out away, and the measurements no other read-out saw.
    // False with Error() when it could not.
    bool Delete(std::int64_t readout);

    struct Meter {
        std::int64_t id = 0;
        QString identification;
        QString linkKind;
    };
    std::vector<Meter> Meters() const;

    // Which measurements to show or take; an empty part does not filter.
    struct Filter {
        std::optional<std::int64_t> meter;
        QDate from;  // measured on or after this day
        QDate to;    // measured on or before this day
        std::optional<int> material;
        bool withDeleted = true;
    };
    // The query's WHERE clause with its values in order, for a view of the
    // rows; measurements with an impossible date have no place in a range.
    struct Where {
        QString clause;  // "" or " WHERE ..."
        std::vector<QVariant> values;
    };
    static Where FilterClause(const Filter& filter);
    int CountMeasurements(const Filter& filter) const;
    // The newest `limit` of them, by measuring time, in archive order
    // (oldest first), 24 bytes each.
    QByteArray NewestMeasurements(const Filter& filter, int limit) const;

    // The filtered measurements for a view, newest first (those without a
    // possible date last): number, measured_at, density, material,
    // temperature, deleted, and the meter's identification. Executed, to be
    // fetched as the view scrolls.
    QSqlQuery ViewMeasurements(const Filter& filter) const;

    // The whole database checks out (SQLite's integrity_check; a server
    // keeps its own).
    bool IntegrityOk() const;

    // The connection, for views that read the journal on this thread.
    QSqlDatabase Connection() const;

private:
    bool Open(const QString& location);
    bool Migrate();
    // select, the filter's WHERE clause and rest, prepared with the
    // filter's values bound.
    QSqlQuery Filtered(const QString& select, const Filter& filter, const QString& rest, bool forwardOnly) const;
    bool Begin(QSqlError& error);
    bool Commit(QSqlError& error);
    void Rollback();
    bool Fail(const QString& why);
    bool Fail(const QSqlError& error);
    QString Reason(const QSqlError& error) const;

    QString connection_;
    QString path_;  // the SQLite file; empty for a server
    bool server_ = false;
    bool open_ = false;
    bool damaged_ = false;  // the last failure came from a file that is no sound database
    QString error_;
    QString movedAside_;
    bool movedAsideTold_ = false;
};
