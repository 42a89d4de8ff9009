#include "link/UsbLinkWorker.h"

#include "app/MainView.h"
#include "app/MessageTable.h"
#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "protocol/LittleEndian.h"
#include "protocol/MeterCommands.h"
#include "link/UsbWorkerThread.h"
#include "transport/LibUsbWin32.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString FormatErrorText =
    QStringLiteral("Неверный формат данных, возможно версия прибора не соответствует программе");

std::int32_t Field32(std::span<const std::uint8_t> bytes) {
    return LoadLE32(bytes.first<4>());
}

}  // namespace

UsbLinkWorker::UsbLinkWorker(LibUsbWin32& usb, UsbWorkerThread& thread, MainView& view, TArchive& archive,
                             TLinkState& linkState, TScreenBuffer& screenBuffer)
    : usb_(usb), thread_(thread), view_(view), archive_(archive), linkState_(linkState), screenBuffer_(screenBuffer) {}

void UsbLinkWorker::Execute() {
    thread_.Sleep(500);
    if (thread_.Terminated())
        return;
    if (usb_.Initialize() != 0)
        return;  // no USB library: the Read command takes the serial path
    while (!thread_.Terminated()) {
        thread_.Sleep(50);
        if (!thread_.Terminated())
            Pass();
    }
    usb_.CloseLibUsb();
}

void UsbLinkWorker::Pass() {
    Outcome outcome = Outcome::Done;
    switch (linkState_.load(std::memory_order_acquire)) {
    case LinkStates::FindMeter: FindMeter(); return;
    case LinkStates::Identification: outcome = ReadIdentification(); break;
    case LinkStates::RecordCount: outcome = ReadRecordCount(); break;
    case LinkStates::Records: outcome = ReadRecords(); break;
    case LinkStates::ScreenImage: outcome = ReadScreenImage(); break;
    case LinkStates::Idle: Rest(); return;
    default: return;  // no other value is ever stored
    }
    if (outcome == Outcome::Failed || outcome == Outcome::FormatError)
        HandleError(outcome);
}

void UsbLinkWorker::LoadLibraryAgain() {
    // The port dialog lets the links go before it tests a choice, and that
    // unloads the library; the worker keeps serving the meter all the same.
    if (!usb_.isLibraryLoaded())
        usb_.Initialize();
}

void UsbLinkWorker::FindMeter() {
    LoadLibraryAgain();
    const auto show = [this](const QString& text) { Ui([&](MainView& v) { v.SetStatusAndHideProgress(text); }); };
    // Not found: the search is repeated in the next pass, until the meter is
    // plugged in.
    if (usb_.FindDevice(show) == 0)
        Store(LinkStates::Identification);
}

UsbLinkWorker::Outcome UsbLinkWorker::ReadIdentification() {
    started_ = QDateTime::currentDateTime();
    Ui([](MainView& v) {
        if (!v.ProgressVisible()) {
            v.SetProgressRange(0, 1000);
            v.SetProgressPosition(0);
            v.SetProgressVisible(true);
            v.SetStatusPanel1Text(QString());
        }
        v.SetLinkColour(clLime);
    });
    if (!Write(IdentCommand.data(), IdentCommand.size()))
        return Outcome::Failed;
    thread_.Sleep(80);
    if (const Outcome length = ReadWhole(recordBuffer_.data(), 4); length != Outcome::Done)
        return length;
    // A short text leaves the bytes the buffer held; a negative length reads nothing.
    int length = IdentReadLength(Field32(recordBuffer_));
    if (!Read(recordBuffer_.data(), static_cast<unsigned>(length)))
        return Outcome::Failed;
    length = std::min(length, r_);
    DeviceIdent_ = MakeDeviceIdent(std::span(recordBuffer_).first(static_cast<std::size_t>(length)));
    Ui([&](MainView& v) { v.SetStatusText(DeviceIdent_); });
    thread_.Sleep(100);
    Store(LinkStates::RecordCount);
    Ui([&](MainView& v) { v.SetStatusText(WithIdent(MessageText(TextReadingParameters))); });
    return Outcome::Done;
}

UsbLinkWorker::Outcome UsbLinkWorker::ReadRecordCount() {
    Ui([](MainView& v) { v.ClearTable(); });
    if (!Write(CountCommand.data(), CountCommand.size()))
        return Outcome::Failed;
    if (const Outcome length = ReadWhole(recordBuffer_.data(), 4); length != Outcome::Done)
        return length;
    if (!CountLengthValid(Field32(recordBuffer_)))
        return FormatError();
    if (const Outcome count = ReadWhole(recordBuffer_.data(), 2); count != Outcome::Done)
        return count;
    N_ = LoadLE16(std::span(recordBuffer_).first<2>());
    Store(LinkStates::Records);
    Ui([&](MainView& v) {
        if (N_ > 0)
            v.SetProgressRange(0, N_);  // the minimum is 0 throughout
        v.SetStatusText(WithIdent(MessageText(TextReadingResults)));
    });
    return Outcome::Done;
}

UsbLinkWorker::Outcome UsbLinkWorker::ReadRecords() {
    if (N_ == 0) {
        gathered_.clear();
        Ui([&](MainView& v) {
            v.SetStatusText(WithIdent(MessageText(TextArchiveEmpty)));
            v.SetStatusPanel1Text(QString());
            v.SetProgressVisible(false);
            v.SetLinkColour(clBtnFace);
            HandOverReadout(true);
        });
        Store(LinkStates::Idle);
        usb_.CloseDevice();
        return Outcome::Done;
    }

    int position = 0;  // of the progress bar, one step further for each record part
    Ui([&](MainView& v) {
        v.SetLinkColour(clLime);
        position = v.ProgressPosition();
        std::lock_guard<std::mutex> hold(progress_->lock);
        progress_->position = progress_->shown = position;
    });
    if (!Write(RecordCommand.data(), RecordCommand.size()))
        return Outcome::Failed;
    if (const Outcome header = ReadWhole(recordBuffer_.data(), 8); header != Outcome::Done)
        return header;
    const std::int32_t n = Field32(recordBuffer_);
    const std::int32_t s = Field32(std::span(recordBuffer_).subspan(4));
    // A record size the buffer can't take or that makes no record is a meter
    // this program does not know; more records than the archive holds are
    // taken to the end of the answer, and only the first ones kept.
    const std::optional<RecordBlockPlan> plan = PlanRecordBlock(n, s, ArchiveCapacity);
    if (!plan)
        return FormatError();

    gathered_.clear();
    const int parts = plan->stored + plan->discarded;
    for (int i = 0; i < parts; ++i) {
        if (thread_.Terminated())
            return Outcome::Stopped;
        ShowProgress(++position);
        // Only a record that came whole is stored.
        const Outcome part = ReadWhole(recordBuffer_.data(), static_cast<unsigned>(plan->partSize));
        if (part != Outcome::Done) {
            // What was read so far is the archive now, shown or not.
            Ui([&](MainView&) {
                PutGatheredIntoArchive();
                HandOverReadout(false);
            });
            return part;
        }
        if (i < plan->stored)
            gathered_.push_back(ToDeviceRecordBytes());
    }

    Ui([&](MainView& v) {
        if (parts > 0)
            PutGatheredIntoArchive();
        v.ShowArchive();
        HandOverReadout(true);
    });
    Store(LinkStates::Idle);
    usb_.CloseDevice();
    Ui([&](MainView& v) {
        v.SetStatusText(WithIdent(MessageText(TextRecordsLoaded)) + QString::number(archive_.Count));
        v.SetStatusPanel1Text(QString());
        v.SetProgressVisible(false);
        v.SetLinkColour(clBtnFace);
    });
    return Outcome::Done;
}

UsbLinkWorker::Outcome UsbLinkWorker::ReadScreenImage() {
    LoadLibraryAgain();
    if (usb_.FindDevice([this](const QString& text) {
            Ui([&](MainView& v) { v.SetStatusAndHideProgress(text); });
        }) != 0)
        return Outcome::Done;  // asked again in the next pass
    // Held until the image is in, whatever the window does meanwhile. No
    // buffer handed over: the image is read all the same, and dropped.
    std::shared_ptr<TScreenImage> buffer = screenBuffer_.Load();
    if (!buffer)
        buffer = std::make_shared<TScreenImage>();

    Ui([](MainView& v) {
        v.SetStatusText(MessageText(TextReadingScreen));
        v.SetLinkColour(clLime);
    });
    thread_.Sleep(100);
    if (!Write(ScreenCommand.data(), ScreenCommand.size()))
        return Outcome::Failed;
    if (const Outcome header = ReadWhole(buffer->data(), 4); header != Outcome::Done)
        return header;
    const int length = ScreenReadLength(Field32(*buffer));
    if (!Read(buffer->data(), static_cast<unsigned>(length)))
        return Outcome::Failed;
    Store(LinkStates::Idle);
    usb_.CloseDevice();
    Ui([](MainView& v) {
        v.SetStatusText(MessageText(TextScreenRead));
        v.SetLinkColour(clBtnFace);
    });
    return Outcome::Done;
}

void UsbLinkWorker::Rest() {
    thread_.Sleep(100);
    Ui([](MainView& v) { v.SetLinkColour(clBtnFace); });
}

void UsbLinkWorker::HandleError(Outcome outcome) {
    Ui([&](MainView& v) {
        // The format error has shown its own text.
        if (outcome != Outcome::FormatError)
            v.SetStatusAndHideProgress(LibUsbWin32::GetErrorText(r_));
        v.SetLinkColour(clRed);
    });
    // Whatever the meter still sends would start the next answer.
    while (!thread_.Terminated() && usb_.ReadData(scratch_.data(), scratch_.size()) > 0) {
    }
    Ui([](MainView& v) { v.SetProgressVisible(false); });
    Store(LinkStates::Idle);
    usb_.CloseDevice();
}

bool UsbLinkWorker::Write(const std::uint8_t* bytes, unsigned length) {
    r_ = usb_.WriteData(bytes, length);
    return r_ >= 0;
}

bool UsbLinkWorker::Read(std::uint8_t* buffer, unsigned length) {
    r_ = usb_.ReadData(buffer, length);
    return r_ >= 0;
}

UsbLinkWorker::Outcome UsbLinkWorker::ReadWhole(std::uint8_t* buffer, unsigned length) {
    if (!Read(buffer, length))
        return Outcome::Failed;
    // The bytes that did not come would be the buffer's old ones.
    if (r_ < static_cast<int>(length))
        return FormatError();
    return Outcome::Done;
}

UsbLinkWorker::Outcome UsbLinkWorker::FormatError() {
    Ui([](MainView& v) { v.SetStatusAndHideProgress(FormatErrorText); });
    return Outcome::FormatError;
}

void UsbLinkWorker::Ui(const std::function<void(MainView&)>& change) {
    thread_.OnUiThread([&] {
        progress_->Show(view_);
        change(view_);
    });
}

void UsbLinkWorker::ShowProgress(int position) {
    {
        std::lock_guard<std::mutex> hold(progress_->lock);
        progress_->position = position;
        // The call on its way shows this one too; within a frame of the last
        // one, the next call or change the worker waits for will.
        const auto now = std::chrono::steady_clock::now();
        if (progress_->handedOver || now < progress_->nextHandOver)
            return;
        progress_->handedOver = true;
        progress_->nextHandOver = now + thread_.ProgressInterval();
    }
    thread_.OnUiThreadLater([progress = progress_, &view = view_] {
        {
            std::lock_guard<std::mutex> hold(progress->lock);
            progress->handedOver = false;
        }
        progress->Show(view);
    });
}

void UsbLinkWorker::LatestProgress::Show(MainView& view) {
    int latest = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (position == shown)
            return;
        latest = shown = position;
    }
    view.SetProgressPosition(latest);
}

QString UsbLinkWorker::WithIdent(const QString& text) const {
    return DeviceIdent_ + QStringLiteral("; ") + text;
}

void UsbLinkWorker::Store(std::uint8_t state) {
    linkState_.store(state, std::memory_order_release);
}

DeviceRecord UsbLinkWorker::ToDeviceRecordBytes() const {
    DeviceRecord record;
    std::copy_n(recordBuffer_.begin(), record.size(), record.begin());
    return record;
}

void UsbLinkWorker::HandOverReadout(bool complete) {
    if (!onReadout)
        return;
    ReadoutResult result;
    result.link = QStringLiteral("USB");
    result.meter = DeviceIdent_;
    result.announced = N_;
    // The records as the archive holds them: a Save of them is the file
    // this read-out gives (none when the meter held none: the archive then
    // keeps the records of before).
    if (!gathered_.empty())
        result.records = ArchiveFileImage(archive_).toByteArray();
    result.complete = complete;
    result.started = started_;
    result.finished = QDateTime::currentDateTime();
    onReadout(result);
}

void UsbLinkWorker::PutGatheredIntoArchive() {
    for (std::size_t i = 0; i < gathered_.size(); ++i)
        FillRecord(gathered_[i], archive_.Records[i]);
    archive_.Count = static_cast<std::int32_t>(gathered_.size());
}
