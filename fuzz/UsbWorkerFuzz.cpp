// The USB worker against a simulated meter whose answers the input shapes
// (UsbScript: records, part size, count, identification and a fault plan over
// every answer): a read and a screen read each come to rest within a bounded
// number of passes, the archive never holds more than it can, only a read
// that ended well changes the table, and every record the archive takes is
// one the meter sent whole, byte for byte, in the order it sent them.

#include "archive/Archive.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/UsbScript.h"
#include "protocol/DeviceRecord.h"
#include "protocol/MeterCommands.h"
#include "link/UsbLinkState.h"
#include "link/UsbLinkWorker.h"
#include "sim/MeterModel.h"
#include "sim/SimulatorSettings.h"
#include "support/DirectWorkerThread.h"
#include "support/RecordingMainView.h"
#include "support/Records.h"
#include "support/SimulatedUsbMeter.h"
#include "transport/LibUsbWin32.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

SimulatedUsbMeter* meter = nullptr;

// The parts of the record block the meter sends for the script (the header
// first), as a read's one record command gets it: the same model, asked in
// the order a read asks.
std::vector<std::vector<std::uint8_t>> RecordBlockSent(const UsbScript& script) {
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : script.Settings())
        values[name] = value;
    const SettingsReading reading = ReadSimulatorSettings([&](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    });
    MeterModel model(reading.settings.meter);
    model.AnswerUsb(IdentCommand);
    model.AnswerUsb(CountCommand);
    std::vector<std::vector<std::uint8_t>> parts;
    for (AnswerChunk& chunk : model.AnswerUsb(RecordCommand))
        parts.push_back(std::move(chunk.bytes));
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static SimulatedUsbMeter simulated(VEL_FAKE_LIBUSB);
    meter = &simulated;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const UsbScript script = UsbScript::Decode(data, size);
    meter->Reset();
    meter->Set("VELSIM_LATENCY", "0");
    meter->Set("VELSIM_INSTANT_TIMEOUTS", "1");
    for (const auto& [name, value] : script.Settings())
        if (!meter->TrySet(name.c_str(), value.c_str()))
            return 0;

    static auto archive = std::make_unique<TArchive>();
    archive->Count = 3;
    for (int i = 0; i < 3; ++i)
        archive->Records[i] = MakeRecord(static_cast<std::uint16_t>(100 + i), 0, 0, 0, 1, 1, 20, 1.0f, 0, 0.0f);

    LibUsbWin32 usb(QString::fromUtf8(VEL_FAKE_LIBUSB));
    FUZZ_CHECK(usb.Initialize() == 0);
    DirectWorkerThread thread;
    RecordingMainView view;
    TLinkState state{LinkStates::FindMeter};
    TScreenBuffer screen;
    UsbLinkWorker worker(usb, thread, view, *archive, state, screen);

    // Every step of a read is one pass; a read that fails rests at once.
    for (int pass = 0; pass < 8 && state != LinkStates::Idle; ++pass)
        worker.Pass();
    FUZZ_CHECK(state == LinkStates::Idle);
    FUZZ_CHECK(archive->Count >= 0 && archive->Count <= ArchiveCapacity);
    FUZZ_CHECK(worker.DeviceIdent().size() <= DeviceIdentMaxLength);
    if (view.calls.contains(QStringLiteral("ShowArchive")))
        FUZZ_CHECK(view.calls.contains(QStringLiteral("ClearTable")));

    // The archive is the one before, or records the meter sent whole.
    const bool before = archive->Count == 3 && archive->Records[0].Number == 100 && archive->Records[1].Number == 101 &&
                        archive->Records[2].Number == 102;
    if (!before) {
        const std::vector<std::vector<std::uint8_t>> sent = RecordBlockSent(script);
        FUZZ_CHECK(!sent.empty());
        FUZZ_CHECK(static_cast<std::size_t>(archive->Count) < sent.size());
        const std::size_t partSize = static_cast<std::size_t>(script.recordSize);
        for (int i = 0; i < archive->Count; ++i) {
            const std::vector<std::uint8_t>& part = sent[static_cast<std::size_t>(i) + 1];
            FUZZ_CHECK(part.size() == partSize);
            DeviceRecord stored = ToDeviceRecord(archive->Records[i]);
            stored[9] = part[9];  // the slot's own byte: a read keeps it
            FUZZ_CHECK(std::equal(stored.begin(), stored.end(), part.begin()));
        }
    }

    // A meter the plan unplugged is plugged in again for its screen.
    meter->Set("VELSIM_ABSENT", "0");
    auto image = std::make_shared<TScreenImage>();
    screen.Store(image);
    state = LinkStates::ScreenImage;
    for (int pass = 0; pass < 8 && state != LinkStates::Idle; ++pass)
        worker.Pass();
    FUZZ_CHECK(state == LinkStates::Idle);
    usb.CloseDevice();
    usb.CloseLibUsb();
    return 0;
}
