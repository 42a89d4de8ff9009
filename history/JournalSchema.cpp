/*
 * Holds each engine's journal schema, built once: the migration scripts in version order (each one
 * string of several statements), then the statement making the temporary table incoming, then the
 * statement opening a write transaction. Both engines name every table, column and index alike, so
 * the same queries run on either, and only the column types and the opening statement differ.
 */
#include "history/JournalSchema.h"

// A function-local static, initialised on the first call even across threads, so the returned
// reference stays valid until the program ends.
const JournalSchema& SqliteSchema() {
    // UNIQUE (meter_id, raw) keeps a measurement once per meter, since the same raw record read
    // again from that meter matches the existing row. readout_items keeps each read-out's order by
    // position. ON DELETE SET NULL lets a read-out go while measurements that named it stay.
    static const JournalSchema schema{
        {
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
        },
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS incoming (position INTEGER PRIMARY KEY, number INTEGER,"
                       " raw BLOB, measured_at TEXT, density REAL, material INTEGER, temperature REAL, deleted INTEGER)"),
        // The write lock at once: waiting for it is what busy_timeout is for,
        // where a read turned write would fail straight away.
        QStringLiteral("BEGIN IMMEDIATE"),
    };
    return schema;
}

// The same tables for a PostgreSQL server: BIGSERIAL ids, TIMESTAMP where SQLite keeps times as
// TEXT, BYTEA for the raw records, and a plain BEGIN, as PostgreSQL has no IMMEDIATE form.
const JournalSchema& PostgresSchema() {
    // In both engines incoming is TEMP, private to its connection and dropped when that closes; IF
    // NOT EXISTS lets the statement run again on a connection that already made it.
    static const JournalSchema schema{
        {
            QStringLiteral(
                "CREATE TABLE meters (id BIGSERIAL PRIMARY KEY, identification TEXT NOT NULL, link_kind TEXT NOT NULL,"
                " first_seen TIMESTAMP NOT NULL, last_seen TIMESTAMP NOT NULL, UNIQUE (identification, link_kind));"
                "CREATE TABLE readouts (id BIGSERIAL PRIMARY KEY, meter_id BIGINT NOT NULL REFERENCES meters (id),"
                " link TEXT NOT NULL, started TIMESTAMP, finished TIMESTAMP, announced INTEGER NOT NULL,"
                " stored INTEGER NOT NULL, complete INTEGER NOT NULL, new_measurements INTEGER NOT NULL);"
                "CREATE TABLE measurements (id BIGSERIAL PRIMARY KEY, meter_id BIGINT NOT NULL REFERENCES meters (id),"
                " number INTEGER NOT NULL, raw BYTEA NOT NULL, measured_at TIMESTAMP, density DOUBLE PRECISION,"
                " material INTEGER, temperature DOUBLE PRECISION, deleted INTEGER NOT NULL,"
                " first_readout BIGINT REFERENCES readouts (id) ON DELETE SET NULL,"
                " last_readout BIGINT REFERENCES readouts (id) ON DELETE SET NULL, UNIQUE (meter_id, raw));"
                "CREATE TABLE readout_items (readout_id BIGINT NOT NULL REFERENCES readouts (id) ON DELETE CASCADE,"
                " position INTEGER NOT NULL, measurement_id BIGINT NOT NULL REFERENCES measurements (id),"
                " PRIMARY KEY (readout_id, position));"
                "CREATE INDEX measurements_measured_at ON measurements (measured_at);"
                "CREATE INDEX readout_items_measurement ON readout_items (measurement_id);"),
        },
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS incoming (position INTEGER PRIMARY KEY, number INTEGER,"
                       " raw BYTEA, measured_at TIMESTAMP, density DOUBLE PRECISION, material INTEGER,"
                       " temperature DOUBLE PRECISION, deleted INTEGER)"),
        QStringLiteral("BEGIN"),
    };
    return schema;
}
