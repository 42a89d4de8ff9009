#pragma once

#include <QString>
#include <QStringList>

// The journal's schema on each engine, step by step: each migration takes it
// from the version before to its own. The engines differ in their types and
// a few statements only; the queries are the same on both.
struct JournalSchema {
    QStringList migrations;
    QString incoming;  // the read-out's rows on their way in, for one connection alone
    QString begin;     // a transaction that writes
};

const JournalSchema& SqliteSchema();
const JournalSchema& PostgresSchema();
