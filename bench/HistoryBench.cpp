// The journal of read-outs on SQLite: storing a full read-out whose records
// are all new, and one whose records the journal already holds; opening the
// journal's window on a season of read-outs, and a date-range filter there.

#include "history/HistoryDatabase.h"
#include "history/widgets/JournalWindow.h"
#include "support/Records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// A full archive's worth of records, each one of its own; first tells them
// apart from another batch.
QByteArray FullReadout(int first) {
    return NumberedRecords(first, ArchiveCapacity);
}

ReadoutResult Result(const QByteArray& records) {
    ReadoutResult r;
    r.link = QStringLiteral("USB");
    r.meter = QStringLiteral("VEL-1 N17");
    r.records = records;
    r.announced = r.Count();
    r.complete = true;
    return r;
}

void BM_StoreNewReadout2677(benchmark::State& state) {
    QTemporaryDir folder;
    HistoryDatabase journal(folder.filePath(QStringLiteral("history.sqlite")));
    int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ReadoutResult result = Result(FullReadout(++batch * 100000));
        state.ResumeTiming();
        if (journal.Store(result).fresh != ArchiveCapacity)
            state.SkipWithError("not all records were new");
    }
    state.SetLabel("target: < 50 ms, every record new (read back included)");
}
BENCHMARK(BM_StoreNewReadout2677)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StoreKnownReadout2677(benchmark::State& state) {
    QTemporaryDir folder;
    HistoryDatabase journal(folder.filePath(QStringLiteral("history.sqlite")));
    const ReadoutResult result = Result(FullReadout(1));
    journal.Store(result);
    for (auto _ : state)
        if (journal.Store(result).fresh != 0)
            state.SkipWithError("known records were taken as new");
    state.SetLabel("target: < 30 ms, every record known (read back included)");
}
BENCHMARK(BM_StoreKnownReadout2677)->Unit(benchmark::kMillisecond)->Iterations(10);

// A lab's journal after a season: 100 full read-outs, 267,700 measurements
// of their own, made once for both benchmarks below.
const QString& SeasonJournal() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("history.sqlite"));
        HistoryDatabase journal(file);
        for (int k = 0; k < 100; ++k)
            journal.Store(Result(NumberedRecords(1 + k * ArchiveCapacity, ArchiveCapacity)));
        return file;
    }();
    return path;
}

HistorySettings SeasonSettings() {
    HistorySettings settings;
    settings.database = SeasonJournal();
    return settings;
}

void BM_OpenJournalWindowSeason(benchmark::State& state) {
    const HistorySettings settings = SeasonSettings();
    for (auto _ : state) {
        JournalWindow window(settings, {});
        window.show();
        QCoreApplication::processEvents();
        if (window.FoundCount() != 100 * ArchiveCapacity || window.ReadoutTable->rowCount() != 100)
            state.SkipWithError("the journal's window did not show the season");
    }
    state.SetLabel("target: < 300 ms, 100 read-outs, 267,700 measurements");
}
BENCHMARK(BM_OpenJournalWindowSeason)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JournalDateRangeFilter(benchmark::State& state) {
    JournalWindow window(SeasonSettings(), {});
    window.show();
    QCoreApplication::processEvents();
    int month = 0;
    for (auto _ : state) {
        HistoryDatabase::Filter filter;
        month = month % 12 + 1;
        filter.from = QDate(2026, month, 1);
        filter.to = filter.from.addMonths(1).addDays(-1);
        window.SetFilter(filter);
        QCoreApplication::processEvents();
        if (window.FoundCount() == 0)
            state.SkipWithError("a month of the season found nothing");
    }
    state.SetLabel("target: < 100 ms, one month out of 267,700 measurements, counted and shown");
}
BENCHMARK(BM_JournalDateRangeFilter)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
