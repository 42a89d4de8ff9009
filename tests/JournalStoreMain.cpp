// Stores read-outs in a journal from a process of its own, for the tests
// that kill it, run two at once, or hold the journal locked:
//
//   journal_store store LOCATION FROM TO RECORDS [--wait]
//       stores read-outs FROM..TO-1; read-out k holds RECORDS records numbered
//       from 5k + 1 and started at 2026-01-01 00:00:00 + k seconds. Prints
//       "ready" once the journal is open, then, with --wait, waits for a
//       line on its input. Prints "stored k id fresh verified" after each
//       commit, or "failed k why", and flushes.
//   journal_store hold LOCATION
//       holds a write transaction on the SQLite journal, prints "holding",
//       and lets go when its input ends.

#include "history/HistoryDatabase.h"
#include "support/Records.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

ReadoutResult KillTestReadout(int k, int records) {
    ReadoutResult r;
    r.link = QStringLiteral("USB");
    r.meter = QStringLiteral("ВЕЛ-1 №0007");
    r.records = NumberedRecords(5 * k + 1, records);
    r.announced = records;
    r.complete = true;
    r.started = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(k);
    r.finished = r.started.addSecs(1);
    return r;
}

int Store(const QStringList& args) {
    const int from = args.value(3).toInt();
    const int to = args.value(4).toInt();
    const int records = args.value(5).toInt();
    HistoryDatabase journal(args.value(2));
    std::printf("ready\n");
    std::fflush(stdout);
    if (args.value(6) == QLatin1String("--wait")) {
        std::string go;
        std::getline(std::cin, go);
    }
    for (int k = from; k < to; ++k) {
        const HistoryDatabase::Stored stored = journal.Store(KillTestReadout(k, records));
        if (stored.readout > 0)
            std::printf("stored %d %lld %d %d\n", k, static_cast<long long>(stored.readout), stored.fresh,
                        stored.verified ? 1 : 0);
        else
            std::printf("failed %d %s\n", k, stored.error.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}

int Hold(const QStringList& args) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hold"));
    db.setDatabaseName(args.value(2));
    if (!db.open())
        return 1;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    query.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("store") && args.size() >= 6)
        return Store(args);
    if (args.value(1) == QLatin1String("hold") && args.size() == 3)
        return Hold(args);
    std::fprintf(stderr, "usage: journal_store store LOCATION FROM TO RECORDS [--wait] | hold LOCATION\n");
    return 2;
}
