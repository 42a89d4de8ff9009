// An archive file of any content imported into the journal: its whole
// records, up to the room an archive has, land as one read-out that comes
// back byte for byte, and the same file imported again brings nothing new.
// The journal is a real SQLite database, in memory.

#include "archive/Archive.h"
#include "fuzz/FuzzInput.h"
#include "history/ArchiveImport.h"
#include "history/HistoryDatabase.h"

#include <QCoreApplication>

#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto journal = std::make_unique<HistoryDatabase>(QStringLiteral(":memory:"));
    FUZZ_CHECK(journal->IsOpen());

    FuzzInput input(data, size);
    const std::span<const std::uint8_t> bytes = input.Rest();
    const ReadoutResult file = ArchiveFileReadout(
        QStringLiteral("/lab/import.Vel"),
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), {});
    const qsizetype whole = std::min<qsizetype>(static_cast<qsizetype>(bytes.size()) / 24, ArchiveCapacity) * 24;
    FUZZ_CHECK(file.records.size() == whole);
    FUZZ_CHECK(file.complete && file.announced == file.Count());

    const HistoryDatabase::Stored first = journal->Store(file);
    FUZZ_CHECK(first.readout > 0);
    FUZZ_CHECK(first.verified);
    FUZZ_CHECK(first.fresh <= file.Count());
    FUZZ_CHECK(journal->Restore(first.readout) == file.records);
    const HistoryDatabase::Stored again = journal->Store(file);
    FUZZ_CHECK(again.readout > first.readout);
    FUZZ_CHECK(again.fresh == 0);
    FUZZ_CHECK(journal->Restore(again.readout) == file.records);
    return 0;
}
