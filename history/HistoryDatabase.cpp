#include "history/HistoryDatabase.h"

#include "archive/TMeasurement.h"
#include "history/MeasurementColumns.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr int RecordSize = sizeof(TMeasurement);
const QString Stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Each step takes the schema from the version before it to its own.
const QStringList& Migrations() {
    static const QStringList steps{
        // 1: meters, read-outs, measurements once per meter, and each
        // read-out's items in their order.
        QStringLiteral(
            "CREATE TABLE meters (id INTEGER PRIMARY KEY, identification TEXT NOT NULL, link_kind TEXT NOT NULL,"
            " first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, UNIQUE (identification, link_kind));"
            "CREATE TABLE readouts (id INTEGER PRIMARY KEY, meter_id INTEGER NOT NULL REFERENCES meters (id),"
            " link TEXT NOT NULL, started TEXT, finished TEXT, announced INTEGER NOT NULL, stored INTEGER NOT NULL,"
            " complete INTEGER NOT NULL, new_measurements INTEGER NOT NULL);"
            "CREATE TABLE measurements (id INTEGER PRIMARY KEY, meter_id INTEGER NOT NULL REFERENCES meters (id),"
            " number INTEGER NOT NULL, raw BLOB NOT NULL, measured_at TEXT, density REAL, material INTEGER,"
            " temperature REAL, deleted INTEGER NOT NULL,"
            " first_readout INTEGER REFERENCES readouts (id) ON DELETE SET NULL,"
            " last_readout INTEGER REFERENCES readouts (id) ON DELETE SET NULL, UNIQUE (meter_id, raw));"
            "CREATE TABLE readout_items (readout_id INTEGER NOT NULL REFERENCES readouts (id) ON DELETE CASCADE,"
            " position INTEGER NOT NULL, measurement_id INTEGER NOT NULL REFERENCES measurements (id),"
            " PRIMARY KEY (readout_id, position));"
            "CREATE INDEX measurements_measured_at ON measurements (measured_at);"
            "CREATE INDEX readout_items_measurement ON readout_items (measurement_id);"),
    };
    return steps;
}

QString NewConnectionName() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("vel-history-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString LinkKind(const QString& link) {
    return link.startsWith(QLatin1String("COM")) ? QStringLiteral("COM") : link;
}

QVariant Number(double value) {
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

}  // namespace

HistoryDatabase::HistoryDatabase(const QString& path) : connection_(NewConnectionName()) {
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    open_ = Open(path);
    if (open_ || !damaged_)
        return;
    // Kept, not overwritten: the lab may want what it still holds.
    QSqlDatabase::database(connection_, false).close();
    const QString aside =
        path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside))
        return;
    for (const char* companion : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(companion));
    movedAside_ = aside;
    const QString why = error_;
    open_ = Open(path);
    if (open_)
        error_ = why;
}

bool HistoryDatabase::Open(const QString& path) {
    damaged_ = false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.setDatabaseName(path);
    if (!db.open())
        return Fail(QStringLiteral("open"), db.lastError());
    QSqlQuery pragma(db);
    // WAL with NORMAL syncs: a commit survives the program being killed at
    // any moment; only a power cut may take the last commits back.
    for (const char* statement : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                  "PRAGMA temp_store = MEMORY", "PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 2000"})
        if (!pragma.exec(QString::fromLatin1(statement)))
            return Fail(QString::fromLatin1(statement), pragma.lastError());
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

bool HistoryDatabase::Fail(const QString& what, const QString& why) {
    error_ = what + QStringLiteral(": ") + why;
    return false;
}

bool HistoryDatabase::Fail(const QString& what, const QSqlError& error) {
    // SQLite's own codes for a file that is no database, or a damaged one.
    const QString code = error.nativeErrorCode();
    damaged_ = code == QLatin1String("26") || code == QLatin1String("11");
    return Fail(what, error.text());
}

int HistoryDatabase::SchemaVersion() const {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    return query.exec(QStringLiteral("PRAGMA user_version")) && query.next() ? query.value(0).toInt() : -1;
}

bool HistoryDatabase::Migrate() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // The first read of the file: where it is no database, this says so.
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return Fail(QStringLiteral("schema"), version.lastError());
    const int have = version.value(0).toInt();
    const QStringList& steps = Migrations();
    if (have > steps.size())
        return Fail(QStringLiteral("schema"), QStringLiteral("version %1 is newer than this program's").arg(have));
    for (int version = have + 1; version <= steps.size(); ++version) {
        if (!db.transaction())
            return Fail(QStringLiteral("schema"), db.lastError().text());
        QSqlQuery query(db);
        for (const QString& statement : steps[version - 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!query.exec(statement)) {
                const QString why = query.lastError().text();
                db.rollback();
                return Fail(QStringLiteral("schema %1").arg(version), why);
            }
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !db.commit()) {
            const QString why = db.lastError().text();
            db.rollback();
            return Fail(QStringLiteral("schema %1").arg(version), why);
        }
    }
    return true;
}

HistoryDatabase::Stored HistoryDatabase::Store(const ReadoutResult& result) {
    Stored stored;
    if (!open_) {
        stored.error = error_;
        return stored;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const auto fail = [&](const QSqlQuery& query) {
        stored.error = query.lastError().text();
        stored.readout = 0;
        stored.fresh = 0;
        db.rollback();
        return stored;
    };
    if (!db.transaction()) {
        stored.error = db.lastError().text();
        return stored;
    }
    const QString now = (result.finished.isValid() ? result.finished : QDateTime::currentDateTime()).toString(Stamp);

    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id FROM meters WHERE identification = ? AND link_kind = ?"));
    query.addBindValue(result.meter);
    query.addBindValue(LinkKind(result.link));
    if (!query.exec())
        return fail(query);
    qint64 meter = 0;
    if (query.next()) {
        meter = query.value(0).toLongLong();
        query.prepare(QStringLiteral("UPDATE meters SET last_seen = ? WHERE id = ?"));
        query.addBindValue(now);
        query.addBindValue(meter);
        if (!query.exec())
            return fail(query);
    } else {
        query.prepare(QStringLiteral(
            "INSERT INTO meters (identification, link_kind, first_seen, last_seen) VALUES (?, ?, ?, ?) RETURNING id"));
        query.addBindValue(result.meter);
        query.addBindValue(LinkKind(result.link));
        query.addBindValue(now);
        query.addBindValue(now);
        if (!query.exec() || !query.next())
            return fail(query);
        meter = query.value(0).toLongLong();
    }

    query.prepare(QStringLiteral(
        "INSERT INTO readouts (meter_id, link, started, finished, announced, stored, complete, new_measurements)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, 0) RETURNING id"));
    query.addBindValue(meter);
    query.addBindValue(result.link);
    query.addBindValue(result.started.isValid() ? result.started.toString(Stamp) : QVariant());
    query.addBindValue(now);
    query.addBindValue(result.announced);
    query.addBindValue(result.Count());
    query.addBindValue(result.complete ? 1 : 0);
    if (!query.exec() || !query.next())
        return fail(query);
    const qint64 readout = query.value(0).toLongLong();

    // The records go into a table of this connection first, many rows a
    // statement; then set by set: the new measurements (a measurement read
    // before is the same row, the unique key turns its insert into nothing),
    // the known ones marked as seen again, and the read-out's items in order.
    if (!query.exec(QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS incoming (position INTEGER PRIMARY KEY, number INTEGER, raw BLOB,"
            " measured_at TEXT, density REAL, material INTEGER, temperature REAL, deleted INTEGER)")) ||
        !query.exec(QStringLiteral("DELETE FROM incoming")))
        return fail(query);
    // A few rows a statement, prepared once: Qt's SQLite driver looks each
    // parameter up by its number, which many parameters make slow.
    constexpr int RowsAStatement = 4;
    const auto insertRows = [](int rows) {
        QString sql = QStringLiteral("INSERT INTO incoming VALUES ");
        for (int r = 0; r < rows; ++r)
            sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?)");
        return sql;
    };
    QSqlQuery full(db);
    full.prepare(insertRows(RowsAStatement));
    QSqlQuery tail(db);
    for (int from = 0; from < result.Count(); from += RowsAStatement) {
        const int rows = std::min(RowsAStatement, result.Count() - from);
        QSqlQuery& batch = rows == RowsAStatement ? full : tail;
        if (rows != RowsAStatement)
            batch.prepare(insertRows(rows));
        for (int position = from; position < from + rows; ++position) {
            const QByteArray raw = result.records.mid(position * RecordSize, RecordSize);
            const MeasurementColumns columns = DecodeMeasurement(raw);
            batch.addBindValue(position);
            batch.addBindValue(columns.number);
            batch.addBindValue(raw);
            batch.addBindValue(columns.measuredAtText.isEmpty() ? QVariant() : QVariant(columns.measuredAtText));
            batch.addBindValue(Number(columns.density));
            batch.addBindValue(columns.material);
            batch.addBindValue(Number(columns.temperature));
            batch.addBindValue(columns.deleted ? 1 : 0);
        }
        if (!batch.exec())
            return fail(batch);
    }
    query.prepare(QStringLiteral(
        "INSERT INTO measurements (meter_id, number, raw, measured_at, density, material, temperature, deleted,"
        " first_readout, last_readout) SELECT ?, number, raw, measured_at, density, material, temperature, deleted, ?, ?"
        " FROM incoming WHERE true ORDER BY position ON CONFLICT (meter_id, raw) DO NOTHING"));
    query.addBindValue(meter);
    query.addBindValue(readout);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query);
    stored.fresh = query.numRowsAffected();
    query.prepare(QStringLiteral("UPDATE measurements SET last_readout = ? WHERE meter_id = ? AND last_readout <> ?"
                                 " AND raw IN (SELECT raw FROM incoming)"));
    query.addBindValue(readout);
    query.addBindValue(meter);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query);
    query.prepare(QStringLiteral(
        "INSERT INTO readout_items (readout_id, position, measurement_id) SELECT ?, i.position, m.id"
        " FROM incoming i JOIN measurements m ON m.meter_id = ? AND m.raw = i.raw"));
    query.addBindValue(readout);
    query.addBindValue(meter);
    if (!query.exec())
        return fail(query);
    query.prepare(QStringLiteral("UPDATE readouts SET new_measurements = ? WHERE id = ?"));
    query.addBindValue(stored.fresh);
    query.addBindValue(readout);
    if (!query.exec())
        return fail(query);
    if (!db.commit()) {
        stored.error = db.lastError().text();
        db.rollback();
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
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(QStringLiteral(
            "SELECT r.id, m.identification, r.link, r.started, r.finished, r.announced, r.stored, r.new_measurements,"
            " r.complete FROM readouts r JOIN meters m ON m.id = r.meter_id ORDER BY r.id DESC")))
        return readouts;
    while (query.next())
        readouts.push_back({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                            QDateTime::fromString(query.value(3).toString(), Stamp),
                            QDateTime::fromString(query.value(4).toString(), Stamp), query.value(5).toInt(),
                            query.value(6).toInt(), query.value(7).toInt(), query.value(8).toInt() != 0});
    return readouts;
}

QByteArray HistoryDatabase::Restore(std::int64_t readout) const {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT m.raw FROM readout_items i JOIN measurements m ON m.id = i.measurement_id"
                                 " WHERE i.readout_id = ? ORDER BY i.position"));
    query.addBindValue(static_cast<qint64>(readout));
    QByteArray records;
    if (!query.exec())
        return records;
    while (query.next())
        records += query.value(0).toByteArray();
    return records;
}

bool HistoryDatabase::IntegrityOk() const {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next() &&
           query.value(0).toString() == QLatin1String("ok");
}
