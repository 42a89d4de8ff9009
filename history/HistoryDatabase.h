#pragma once

#include "link/ReadoutResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

class QSqlError;

// The journal of read-outs: every read-out a program of the lab made, kept
// in a database of its own (SQLite here), with each measurement once per
// meter however often it was read, so that any read-out can be restored
// exactly, in its order, and a technician knows what is new.
//
// The schema goes by PRAGMA user_version, raised by the migrations in
// order; the file runs in WAL mode with foreign keys on. One transaction a
// read-out: a program killed in the middle leaves the journal as before it.
class HistoryDatabase {
public:
    // Opens the journal at path, creating it and its schema as needed;
    // IsOpen() and Error() tell how that went. A file that is no database
    // or a damaged one is moved aside as "<path>.corrupt-<time>", kept for
    // whoever wants to look into it, and a new journal started in its place
    // (MovedAside() names the kept file).
    explicit HistoryDatabase(const QString& path);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    bool IsOpen() const { return open_; }
    QString Error() const { return error_; }
    QString MovedAside() const { return movedAside_; }
    int SchemaVersion() const;

    struct Stored {
        std::int64_t readout = 0;  // 0: nothing stored, error says why
        int fresh = 0;             // measurements the journal did not have
        bool verified = false;     // committed, and read back equal
        QString error;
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

    // The whole file checks out (PRAGMA integrity_check).
    bool IntegrityOk() const;

private:
    // Opens the file and brings its schema up to date; false with error_.
    bool Open(const QString& path);
    bool Migrate();
    bool Fail(const QString& what, const QString& why);
    bool Fail(const QString& what, const QSqlError& error);

    QString connection_;
    bool open_ = false;
    bool damaged_ = false;  // the last failure came from a file that is no sound database
    QString error_;
    QString movedAside_;
};
