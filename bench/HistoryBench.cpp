// The journal of read-outs on SQLite: storing a full read-out whose records
// are all new, and one whose records the journal already holds.

#include "history/HistoryDatabase.h"
#include "support/Records.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// A full archive's worth of records, each one of its own; first tells them
// apart from another batch.
QByteArray FullReadout(int first) {
    QByteArray bytes;
    for (int i = 0; i < ArchiveCapacity; ++i) {
        const int n = first + i;
        const TMeasurement m = MakeRecord(static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(n % 24),
                                          static_cast<std::uint8_t>(n % 60), static_cast<std::uint8_t>(n % 60),
                                          static_cast<std::uint8_t>(1 + n % 28), static_cast<std::uint8_t>(1 + n % 12),
                                          26, 2000.0f + static_cast<float>(n) * 0.25f, static_cast<std::int8_t>(n % 16),
                                          20.5f);
        bytes.append(reinterpret_cast<const char*>(&m), sizeof m);
    }
    return bytes;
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

}  // namespace
