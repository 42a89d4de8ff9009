/*
 * Keeps read-outs of meters in a journal database, a SQLite file or a PostgreSQL server chosen by
 * the location, each instance on a Qt connection named for it alone. The constructor opens the
 * database and migrates its schema; a SQLite file found damaged is renamed aside and a fresh one
 * opened. Store writes a read-out in one transaction through a table of incoming rows, then reads
 * it back with Restore to verify it. Failures go through Fail, which keeps a user text built by
 * Reason, and Migrate, Store and Delete roll back whatever they had begun.
 */
#include "history/HistoryDatabase.h"

#include "archive/TMeasurement.h"
#include "history/JournalSchema.h"
#include "history/MeasurementColumns.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

// A read-out's records are fixed slices of this size, back to back.
constexpr int RecordSize = sizeof(TMeasurement);
// Times are stored as text in this fixed-width form, so text order is time order and Time parses
// them back.
const QString Stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString NewConnectionName() {
    static QAtomicInteger<int> counter;
    // Each instance gets its own name, such as vel-history-0 then vel-history-1, so two journals
    // open at once never share a Qt connection.
    return QStringLiteral("vel-history-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString LinkKind(const QString& link) {
    // COM3 and COM12 both give COM, so a meter moved between serial ports stays one row of meters.
    return link.startsWith(QLatin1String("COM")) ? QStringLiteral("COM") : link;
}

QVariant Number(double value) {
    // NaN or infinity is stored as NULL.
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

// SQLite gives its times as the text stored, a server as times.
QDateTime Time(const QVariant& value) {
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // Text that does not parse gives an invalid time.
    return QDateTime::fromString(value.toString(), Stamp);
}

// The records a query of raw bytes finds, one after another; none where it fails.
QByteArray RawRecords(QSqlQuery& query) {
    QByteArray records;
    if (!query.exec())
        return records;
    while (query.next())
        records += query.value(0).toByteArray();
    return records;
}

// Any other location is a SQLite path, ":memory:" included.
bool IsServerLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

bool Writable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // access checks the real permission, as a read-only folder or file has it.
    return ::access(name.constData(), W_OK) == 0;
}

}  // namespace

// The name is registered even when opening fails, and the destructor removes it.
HistoryDatabase::HistoryDatabase(const QString& location) : connection_(NewConnectionName()) {
    server_ = IsServerLocation(location);
    // path_ stays empty for a server, which tells Reason there is no file to examine.
    if (!server_)
        path_ = location;
    QSqlDatabase::addDatabase(server_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_);
    open_ = Open(location);
    // Only a SQLite file that failed as damaged goes on; a locked file, a full disk or a missing
    // folder keeps its error.
    if (open_ || !damaged_)
        return;
    // Kept, not overwritten: the lab may want what it still holds.
    QSqlDatabase::database(connection_, false).close();
    // Stamped with the time to the second, so an earlier damaged copy is not overwritten.
    const QString aside =
        path_ + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // When the rename fails, the instance stays closed with the first error.
    if (!QFile::rename(path_, aside))
        return;
    // The old file's WAL companions would otherwise be taken up by the new file of the same name.
    for (const char* companion : {"-wal", "-shm"})
        QFile::remove(path_ + QLatin1String(companion));
    movedAside_ = aside;
    const QString why = error_;
    // When the fresh file opens, error_ keeps why the old one was moved aside.
    open_ = Open(location);
    if (open_)
        error_ = why;
}

bool HistoryDatabase::Open(const QString& location) {
    // Reset so that only this attempt's failure can mark the file damaged.
    damaged_ = false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Invalid when the driver named in addDatabase could not be loaded.
    if (!db.isValid())
        return Fail(QStringLiteral("нет драйвера базы данных (%1)").arg(db.driverName()));
    if (server_) {
        // No password here: libpq finds it in ~/.pgpass (or PGPASSFILE).
        const QUrl url(location);
        db.setHostName(url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        // The URL path "/journal" names the database "journal".
        db.setDatabaseName(url.path().mid(1));
        // The schema's "IF NOT EXISTS" would tell each time that it exists.
        db.setConnectOptions(QStringLiteral("connect_timeout=5;options='-c client_min_messages=warning'"));
    } else {
        db.setDatabaseName(location);
    }
    if (!db.open())
        return Fail(db.lastError());
    if (!server_) {
        QSqlQuery pragma(db);
        // WAL with NORMAL syncs: a commit survives the program being killed
        // at any moment; only a power cut may take the last commits back.
        for (const char* statement : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                      "PRAGMA temp_store = MEMORY", "PRAGMA foreign_keys = ON",
                                      "PRAGMA busy_timeout = 2000"})
            if (!pragma.exec(QString::fromLatin1(statement)))
                return Fail(pragma.lastError());
    }
    // open_ is true only when the schema is also brought up to date.
    return Migrate();
}

HistoryDatabase::~HistoryDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// Transactions go as statements, not through the driver's calls: a failed
// COMMIT then carries the engine's own code (a full disk, a lock).
bool HistoryDatabase::Begin(QSqlError& error) {
    QSqlQuery query(Connection());
    // The statement that begins a transaction comes from the schema of the engine in use.
    if (query.exec((server_ ? PostgresSchema() : SqliteSchema()).begin))
        return true;
    error = query.lastError();
    return false;
}

bool HistoryDatabase::Commit(QSqlError& error) {
    QSqlQuery query(Connection());
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    error = query.lastError();
    // Rolled back so the connection is not left inside a failed transaction; error keeps the
    // COMMIT's code.
    Rollback();
    return false;
}

void HistoryDatabase::Rollback() {
    // Its result is ignored: with no transaction open it changes nothing.
    QSqlQuery(Connection()).exec(QStringLiteral("ROLLBACK"));
}

QSqlDatabase HistoryDatabase::Connection() const {
    return QSqlDatabase::database(connection_, false);
}

// Always false, so callers can return Fail(...) directly.
bool HistoryDatabase::Fail(const QString& why) {
    error_ = why;
    return false;
}

bool HistoryDatabase::Fail(const QSqlError& error) {
    if (!server_) {
        // SQLite's own codes for a file that is no database, or a damaged one.
        const int code = error.nativeErrorCode().toInt() & 0xff;
        // Only this mark makes the constructor move the file aside.
        damaged_ = code == 26 || code == 11;
    }
    return Fail(Reason(error));
}

// A known cause gives "cause (driver text)"; otherwise the driver's text, or a generic text when
// that is empty.
QString HistoryDatabase::Reason(const QSqlError& error) const {
    QString why;
    if (server_) {
        const QString state = error.nativeErrorCode();
        // A lost connection is reported as such whatever its SQLSTATE.
        if (error.type() == QSqlError::ConnectionError)
            why = QStringLiteral("нет связи с сервером журнала");
        else if (state == QLatin1String("53100"))
            why = QStringLiteral("диск сервера заполнен");
        else if (state == QLatin1String("25006") || state == QLatin1String("42501"))
            why = QStringLiteral("нет права записи в журнал");
        else if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
            why = QStringLiteral("журнал занят другой программой");
    } else {
        // The primary code, taken as in Fail, picks the cause when it is one of these.
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case 5:
        case 6:
            why = QStringLiteral("журнал занят другой программой");
            break;
        case 8:
            why = QStringLiteral("журнал доступен только для чтения");
            break;
        case 13:
            why = QStringLiteral("диск заполнен");
            break;
        case 11:
        case 26:
            why = QStringLiteral("файл журнала повреждён");
            break;
        default:
            break;
        }
        // A file or folder that may not be written, or a disk without room,
        // fails in many ways (no -shm file, an I/O error); the cause is the
        // same for the user.
        if (why.isEmpty() && !path_.isEmpty() && path_ != QLatin1String(":memory:")) {
            const QFileInfo file(path_);
            const QStorageInfo disk(file.absolutePath());
            // Under 64 KiB free counts as full; a read-only or unready disk is skipped, so its
            // space is not taken for the cause.
            if (disk.isValid() && disk.isReady() && !disk.isReadOnly() && disk.bytesAvailable() < 64 * 1024)
                why = QStringLiteral("диск заполнен");
            else if ((file.exists() && !Writable(path_)) || (file.dir().exists() && !Writable(file.absolutePath())))
                why = QStringLiteral("журнал доступен только для чтения");
            else if (!file.dir().exists())
                why = QStringLiteral("нет папки журнала");
        }
    }
    const QString text = error.text().trimmed();
    if (why.isEmpty())
        return text.isEmpty() ? QStringLiteral("ошибка базы данных") : text;
    return text.isEmpty() ? why : why + QStringLiteral(" (") + text + QLatin1Char(')');
}

int HistoryDatabase::SchemaVersion() const {
    QSqlQuery query(Connection());
    const QString sql = server_ ? QStringLiteral("SELECT version FROM journal_schema")
                                : QStringLiteral("PRAGMA user_version");
    // -1 when the query fails, unlike 0, the version of an empty database.
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

// Version n means the first n steps are applied; all of it runs in one transaction, so a failure
// leaves the version as it was.
bool HistoryDatabase::Migrate() {
    QSqlDatabase db = Connection();
    const QStringList& steps = (server_ ? PostgresSchema() : SqliteSchema()).migrations;
    QSqlError error;
    if (!Begin(error))
        return Fail(error);
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError& error) {
        Fail(error);
        Rollback();
        return false;
    };
    int have = 0;
    if (server_) {
        // Several computers of a lab may start at once: one migrates, the
        // others wait for it and find the schema done.
        if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7305001)")) ||
            !query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS journal_schema (version INTEGER NOT NULL)")) ||
            !query.exec(QStringLiteral("SELECT version FROM journal_schema")))
            return failed(query.lastError());
        // A new table has no row yet; inserting 0 gives the later UPDATE a row to set.
        if (query.next())
            have = query.value(0).toInt();
        else if (!query.exec(QStringLiteral("INSERT INTO journal_schema VALUES (0)")))
            return failed(query.lastError());
    } else {
        // The first read of the file: where it is no database, this says so.
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return failed(query.lastError());
        have = query.value(0).toInt();
    }
    // A journal at schema 5 with 3 known steps is refused, unchanged.
    if (have > steps.size()) {
        Rollback();
        return Fail(QStringLiteral("журнал записан более новой версией программы (схема %1)").arg(have));
    }
    // With have 1 and 3 steps this runs steps[1] and steps[2], marking versions 2 and 3.
    for (int version = have + 1; version <= steps.size(); ++version) {
        // Steps are split at every ';', so a statement may not hold one inside a literal.
        for (const QString& statement : steps[version - 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!query.exec(statement))
                return failed(query.lastError());
        const QString mark = server_ ? QStringLiteral("UPDATE journal_schema SET version = %1")
                                     : QStringLiteral("PRAGMA user_version = %1");
        if (!query.exec(mark.arg(version)))
            return failed(query.lastError());
    }
    if (!Commit(error))
        return Fail(error);
    return true;
}

HistoryDatabase::Stored HistoryDatabase::Store(const ReadoutResult& result) {
    Stored stored;
    // The move aside is told once per instance, on the first Store, even when that Store fails.
    if (!movedAsideTold_) {
        stored.movedAside = movedAside_;
        movedAsideTold_ = true;
    }
    if (!open_) {
        stored.error = error_;
        return stored;
    }
    QSqlDatabase db = Connection();
    // Every failure after Begin ends here: the error is kept, the counts are zeroed and the
    // transaction is rolled back.
    const auto fail = [&](const QSqlError& error) {
        Fail(error);
        stored.error = error_;
        stored.readout = 0;
        stored.fresh = 0;
        Rollback();
        return stored;
    };
    QSqlError error;
    if (!Begin(error))
        return fail(error);
    // The end of the read, or now when it has none, stamps the meter's first and last sight and
    // the read-out's end.
    const QString now = (result.finished.isValid() ? result.finished : QDateTime::currentDateTime()).toString(Stamp);

    // Two programs may meet a new meter at once: one inserts it, the other
    // takes its row.
    QSqlQuery query(db);
    // RETURNING gives the meter's id whether the row was inserted or only updated.
    query.prepare(QStringLiteral(
        "INSERT INTO meters (identification, link_kind, first_seen, last_seen) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (identification, link_kind) DO UPDATE SET last_seen = excluded.last_seen RETURNING id"));
    query.addBindValue(result.meter);
    query.addBindValue(LinkKind(result.link));
    query.addBindValue(now);
    query.addBindValue(now);
    if (!query.exec() || !query.next())
        return fail(query.lastError());
    const qint64 meter = query.value(0).toLongLong();

    // new_measurements is set at the end, once the count of new rows is known.
    query.prepare(QStringLiteral(
        "INSERT INTO readouts (meter_id, link, started, finished, announced, stored, complete, new_measurements)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, 0) RETURNING id"));
    query.addBindValue(meter);
    query.addBindValue(result.link);
    // A read-out without a start time stores NULL.
    query.addBindValue(result.started.isValid() ? QVariant(result.started.toString(Stamp)) : QVariant());
    query.addBindValue(now);
    query.addBindValue(result.announced);
    query.addBindValue(result.Count());
    query.addBindValue(result.complete ? 1 : 0);
    if (!query.exec() || !query.next())
        return fail(query.lastError());
    const qint64 readout = query.value(0).toLongLong();

    // The records go into a table of this connection first, many rows a
    // statement; then set by set: the new measurements (a measurement read
    // before is the same row, the unique key turns its insert into nothing),
    // the known ones marked as seen again, and the read-out's items in order.
    if (!query.exec((server_ ? PostgresSchema() : SqliteSchema()).incoming) ||
        !query.exec(QStringLiteral("DELETE FROM incoming")))
        return fail(query.lastError());
    // A few rows a statement, prepared once: Qt's SQLite driver looks each
    // parameter up by its number, which many parameters make slow.
    constexpr int RowsAStatement = 4;
    // Two rows give "(?, ?, ?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?, ?, ?)": eight places a row,
    // matching the eight values bound for each record below.
    const auto insertRows = [](int rows) {
        QString sql = QStringLiteral("INSERT INTO incoming VALUES ");
        for (int r = 0; r < rows; ++r)
            sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?)");
        return sql;
    };
    QSqlQuery full(db);
    full.prepare(insertRows(RowsAStatement));
    QSqlQuery tail(db);
    // With 10 records the batches from 0 and 4 use full, and the one from 8 has 2 rows and uses
    // tail.
    for (int from = 0; from < result.Count(); from += RowsAStatement) {
        const int rows = std::min(RowsAStatement, result.Count() - from);
        QSqlQuery& batch = rows == RowsAStatement ? full : tail;
        // Only the last batch can be short, so tail is prepared at most once.
        if (rows != RowsAStatement)
            batch.prepare(insertRows(rows));
        for (int position = from; position < from + rows; ++position) {
            const QByteArray raw = result.records.mid(position * RecordSize, RecordSize);
            const MeasurementColumns columns = DecodeMeasurement(raw);
            // Each record's position goes with it, so later statements keep the order it was read
            // in.
            batch.addBindValue(position);
            batch.addBindValue(columns.number);
            batch.addBindValue(raw);
            // An empty time is stored as NULL, which the newest-first orders put last.
            batch.addBindValue(columns.measuredAtText.isEmpty() ? QVariant() : QVariant(columns.measuredAtText));
            batch.addBindValue(Number(columns.density));
            batch.addBindValue(columns.material);
            batch.addBindValue(Number(columns.temperature));
            batch.addBindValue(columns.deleted ? 1 : 0);
        }
        if (!batch.exec())
            return fail(batch.lastError());
    }
    // The casts give the server the types of the bare parameters; WHERE true keeps SQLite from
    // reading ON CONFLICT as part of the SELECT.
    query.prepare(QStringLiteral(
        "INSERT INTO measurements (meter_id, number, raw, measured_at, density, material, temperature, deleted,"
        " first_readout, last_readout) SELECT CAST(? AS BIGINT), number, raw, measured_at, density, material,"
        " temperature, deleted, CAST(? AS BIGINT), CAST(? AS BIGINT)"
        " FROM incoming WHERE true ORDER BY position ON CONFLICT (meter_id, raw) DO NOTHING"));
    query.addBindValue(meter);
    query.addBindValue(readout);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query.lastError());
    // Only inserted rows count, so two equal records in one read-out, or one already kept, add
    // nothing.
    stored.fresh = query.numRowsAffected();
    // The <> test skips the rows just inserted, which already name this read-out.
    query.prepare(QStringLiteral(
        "UPDATE measurements SET last_readout = ? WHERE meter_id = ? AND (last_readout IS NULL OR last_readout <> ?)"
        " AND raw IN (SELECT raw FROM incoming)"));
    query.addBindValue(readout);
    query.addBindValue(meter);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query.lastError());
    // Items are matched by raw bytes, so two equal records both point to one measurement, each
    // keeping its own position.
    query.prepare(QStringLiteral(
        "INSERT INTO readout_items (readout_id, position, measurement_id) SELECT CAST(? AS BIGINT), i.position, m.id"
        " FROM incoming i JOIN measurements m ON m.meter_id = ? AND m.raw = i.raw"));
    query.addBindValue(readout);
    query.addBindValue(meter);
    if (!query.exec())
        return fail(query.lastError());
    query.prepare(QStringLiteral("UPDATE readouts SET new_measurements = ? WHERE id = ?"));
    query.addBindValue(stored.fresh);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query.lastError());
    // Commit has rolled back already; readout stays unset, since it is set only after a commit.
    if (!Commit(error)) {
        Fail(error);
        stored.error = error_;
        stored.fresh = 0;
        return stored;
    }
    stored.readout = readout;
    // What the journal now holds, read back: the mark the meter may be
    // cleared rests on it.
    stored.verified = Restore(readout) == result.records;
    return stored;
}

std::vector<HistoryDatabase::Readout> HistoryDatabase::Readouts() const {
    std::vector<Readout> readouts;
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    // Newest read-out first, by id.
    if (!query.exec(QStringLiteral(
            "SELECT r.id, m.identification, r.link, r.started, r.finished, r.announced, r.stored, r.new_measurements,"
            " r.complete FROM readouts r JOIN meters m ON m.id = r.meter_id ORDER BY r.id DESC")))
        return readouts;
    while (query.next())
        readouts.push_back({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                            Time(query.value(3)), Time(query.value(4)), query.value(5).toInt(), query.value(6).toInt(),
                            query.value(7).toInt(), query.value(8).toInt() != 0});
    return readouts;
}

QByteArray HistoryDatabase::Restore(std::int64_t readout) const {
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    // Ordered by position, this rebuilds the read-out's bytes as they were read.
    query.prepare(QStringLiteral("SELECT m.raw FROM readout_items i JOIN measurements m ON m.id = i.measurement_id"
                                 " WHERE i.readout_id = ? ORDER BY i.position"));
    query.addBindValue(static_cast<qint64>(readout));
    return RawRecords(query);
}

// False only when closed or failing; a read-out already gone counts as deleted.
bool HistoryDatabase::Delete(std::int64_t readout) {
    if (!open_)
        return false;
    QSqlError error;
    if (!Begin(error))
        return Fail(error);
    QSqlQuery query(Connection());
    const auto failed = [&](const QSqlError& error) {
        Fail(error);
        Rollback();
        return false;
    };
    query.prepare(QStringLiteral("SELECT meter_id FROM readouts WHERE id = ?"));
    query.addBindValue(static_cast<qint64>(readout));
    if (!query.exec())
        return failed(query.lastError());
    if (!query.next()) {
        Rollback();
        return true;  // gone already, perhaps from another computer
    }
    const qint64 meter = query.value(0).toLongLong();
    query.prepare(QStringLiteral("DELETE FROM readouts WHERE id = ?"));
    query.addBindValue(static_cast<qint64>(readout));
    if (!query.exec())
        return failed(query.lastError());
    // Measurements of this meter that no item of any read-out still names are removed; shared ones
    // stay.
    query.prepare(QStringLiteral("DELETE FROM measurements WHERE meter_id = ?"
                                 " AND id NOT IN (SELECT measurement_id FROM readout_items)"));
    query.addBindValue(meter);
    if (!query.exec())
        return failed(query.lastError());
    if (!Commit(error))
        return Fail(error);
    return true;
}

std::vector<HistoryDatabase::Meter> HistoryDatabase::Meters() const {
    std::vector<Meter> meters;
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, identification, link_kind FROM meters ORDER BY identification, id")))
        return meters;
    while (query.next())
        meters.push_back({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    return meters;
}

// The values follow the order of the '?' marks in the clause; with no meter, dates or material and
// withDeleted set, there is no WHERE at all.
HistoryDatabase::Where HistoryDatabase::FilterClause(const Filter& filter) {
    Where where;
    QStringList parts;
    if (filter.meter) {
        parts << QStringLiteral("meter_id = ?");
        where.values.emplace_back(static_cast<qint64>(*filter.meter));
    }
    if (filter.from.isValid()) {
        parts << QStringLiteral("measured_at >= ?");
        where.values.emplace_back(filter.from.startOfDay(Qt::UTC).toString(Stamp));
    }
    if (filter.to.isValid()) {
        parts << QStringLiteral("measured_at < ?");
        where.values.emplace_back(filter.to.addDays(1).startOfDay(Qt::UTC).toString(Stamp));
    }
    if (filter.material) {
        parts << QStringLiteral("material = ?");
        where.values.emplace_back(*filter.material);
    }
    if (!filter.withDeleted)
        parts << QStringLiteral("deleted = 0");
    if (!parts.isEmpty())
        where.clause = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    return where;
}

QSqlQuery HistoryDatabase::Filtered(const QString& select, const Filter& filter, const QString& rest,
                                    bool forwardOnly) const {
    const Where where = FilterClause(filter);
    QSqlQuery query(Connection());
    query.setForwardOnly(forwardOnly);
    // The clause goes between select and rest, so rest must continue from it: an ORDER BY, a LIMIT
    // or a closing bracket.
    query.prepare(select + where.clause + rest);
    for (const QVariant& value : where.values)
        query.addBindValue(value);
    return query;
}

int HistoryDatabase::CountMeasurements(const Filter& filter) const {
    QSqlQuery query = Filtered(QStringLiteral("SELECT COUNT(*) FROM measurements"), filter, {}, true);
    // 0 when the query fails.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

QByteArray HistoryDatabase::NewestMeasurements(const Filter& filter, int limit) const {
    // Newest by measuring time; a record whose date is impossible counts as
    // the oldest, and the journal's order settles ties.
    QSqlQuery query =
        Filtered(QStringLiteral("SELECT raw FROM (SELECT raw, measured_at, id FROM measurements"), filter,
                 QStringLiteral(" ORDER BY measured_at IS NULL, measured_at DESC, id DESC LIMIT ?) newest"
                                " ORDER BY measured_at IS NOT NULL, measured_at, id"),
                 true);
    // Bound last, since LIMIT's '?' follows those of the filter; the inner query takes the newest
    // rows and the outer puts them oldest first.
    query.addBindValue(limit);
    return RawRecords(query);
}

QSqlQuery HistoryDatabase::ViewMeasurements(const Filter& filter) const {
    // SQLite sorts the times missing last by itself and walks its index for
    // it; a server is told.
    QSqlQuery query = Filtered(QStringLiteral("SELECT m.number, m.measured_at, m.density, m.material, m.temperature,"
                                              " m.deleted, t.identification FROM measurements m"
                                              " JOIN meters t ON t.id = m.meter_id"),
                               filter,
                               server_ ? QStringLiteral(" ORDER BY m.measured_at DESC NULLS LAST, m.id DESC")
                                       : QStringLiteral(" ORDER BY m.measured_at DESC, m.id DESC"),
                               false);  // the view scrolls back and forth
    // Its result is not checked here; the caller sees a failure on the returned query.
    query.exec();
    return query;
}

bool HistoryDatabase::IntegrityOk() const {
    // A server gets no check here beyond whether it is open.
    if (server_)
        return open_;
    QSqlQuery query(Connection());
    // The first row reads "ok" only when the check found nothing wrong.
    return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() &&
           query.value(0).toString() == QLatin1String("ok");
}
