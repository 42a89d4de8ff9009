#include "link/SerialReadout.h"

#include "app/ApplicationTitle.h"
#include "app/LinkLog.h"
#include "app/MainView.h"
#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "protocol/DeviceRecord.h"
#include "protocol/MeterCommands.h"
#include "protocol/SerialFrames.h"
#include "transport/TThreadComm.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Why a request is asked again, as the link log tells it.
constexpr char TimeOut[] = "тайм-аут";
constexpr char Checksum[] = "контрольная сумма";
constexpr char Length[] = "длина";
constexpr char LateCopy[] = "запоздалая копия";

QString Hex(std::span<const std::uint8_t> bytes) {
    QString text = QStringLiteral("(%1 байт):").arg(bytes.size());
    for (std::uint8_t b : bytes)
        text += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}


// The answer waits. The identification and count answers get 151 ms from
// their command; a record answer may take as long as it keeps coming, but
// no more than 150 ms of silence.
constexpr std::uint32_t AnswerWait = 151;
constexpr std::uint32_t RecordSilence = 150;
// What counts as a quiet line when input is thrown away.
constexpr std::uint32_t QuietLine = 6;
constexpr std::uint32_t NoRecordsPause = 500;
// How often the bytes of an answer that has begun are looked for.
constexpr std::uint32_t PartAnswerLook = 1;
// How long without an answer taken before the status says so.
constexpr std::uint32_t SilenceToTell = 3000;

const char* const SilenceText = "Нет ответа прибора, повтор запроса…";

const char* const PortMessage =
    "Ошибка COM-порта. Порт не работает или занят другой программой.\n"
    "Проверьте настройку параметров\n"
    "или закройте программу, использующую выбранный COM-порт.";

std::uint32_t Since(std::uint32_t start) {
    return Ticks::Elapsed(start, Ticks::Now());
}

}  // namespace

SerialReadout::SerialReadout(TThreadComm& comm, MainView& view, MessageBoxes& boxes, TArchive& archive)
    : comm_(comm), view_(view), boxes_(boxes), archive_(archive) {}

void SerialReadout::Read() {
    if (readBusy_)
        return;
    readBusy_ = true;
    struct ClearBusy {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy{readBusy_};
    writeFailureTold_ = false;
    abortRequested_ = false;
    silenceTold_ = false;
    status_.clear();  // the command cleared the status
    lastProgress_ = Ticks::Now();
    result_ = ReadoutResult{};
    result_.link = comm_.DeviceName().section(QLatin1Char('\\'), -1).toUpper();
    result_.started = QDateTime::currentDateTime();

    if (PortLost())
        return;
    view_.SetProgressRange(0, 1000);
    view_.SetProgressPosition(0);
    const auto toldAbort = [this] {
        if (abortRequested_)
            view_.SetStatusText(QStringLiteral("Чтение прервано"));
    };
    if (!IdentificationPhase())
        return toldAbort();
    view_.ClearTable();
    std::uint16_t count = 0;
    if (!CountPhase(count))
        return toldAbort();
    view_.SetProgressRange(0, count);
    result_.announced = count;
    if (count == 0) {
        // The archive keeps its records and count; only the table is empty.
        view_.SetStatusText(QStringLiteral("Прибор не содержит записей"));
        view_.WaitPumping(NoRecordsPause);
        HandOver(true, 0);
        return;
    }
    int stored = 0;
    const bool complete = RecordsPhase(count, stored);
    if (complete)
        view_.SetProgressPosition(count);
    // The last record (the one with the end mark too) counts: the status
    // ends on the number stored, however the records phase ended.
    view_.SetStatusText(QStringLiteral("Считано из прибора записей: ") + QString::number(stored));
    // Also after a lost port or an abort: what was read so far is shown,
    // not dropped.
    view_.ShowArchive();
    HandOver(complete, stored);
}

void SerialReadout::HandOver(bool complete, int stored) {
    if (!onReadout)
        return;
    result_.complete = complete;
    // The records as the archive holds them (an archive opened meanwhile
    // may have taken their place: then what it holds of them).
    const QByteArrayView image = ArchiveFileImage(archive_);
    result_.records = image.first(std::min(image.size(), static_cast<qsizetype>(std::max(stored, 0)) *
                                                             static_cast<qsizetype>(sizeof(TMeasurement))))
                          .toByteArray();
    result_.finished = QDateTime::currentDateTime();
    onReadout(result_);
}

void SerialReadout::Abort() {
    if (readBusy_)
        abortRequested_ = true;
}

bool SerialReadout::IdentificationPhase() {
    for (;;) {
        if (!GoesOn())
            return false;
        SendCommand(IdentCommand);
        if (!WaitForBytes(IdentAnswerSize, AnswerWait, false)) {
            Repeat(TimeOut);
            continue;
        }
        std::array<std::uint8_t, IdentAnswerSize> answer{};
        const int n = comm_.Read(answer.data(), answer.size());
        Received(std::span(answer).first(static_cast<std::size_t>(std::max(n, 0))));
        if (n != static_cast<int>(answer.size())) {
            Repeat(Length);
            continue;
        }
        const std::optional<IdentChars> chars = CheckIdentAnswer(answer);
        if (!chars) {
            Repeat(Checksum);
            continue;
        }
        Progressed();
        result_.meter = QString::fromLatin1(reinterpret_cast<const char*>(chars->data()), static_cast<qsizetype>(chars->size()));
        Status(IdentificationText(*chars));
        return true;
    }
}

bool SerialReadout::CountPhase(std::uint16_t& count) {
    for (;;) {
        if (!GoesOn())
            return false;
        SendCommand(CountCommand);
        // The count is read whether or not it is complete by then: a read
        // would wait up to the port's time limit for the rest. That wait is
        // made here, with the window served, so that the read itself takes
        // only bytes that are there.
        WaitForBytes(CountAnswerSize, AnswerWait, false);
        if (!WaitForBytes(CountAnswerSize, static_cast<std::uint32_t>(std::max(comm_.ReadTimeout(), 0)), false)) {
            Repeat(TimeOut);
            continue;
        }
        std::array<std::uint8_t, CountAnswerSize> answer{};
        const int read = comm_.Read(answer.data(), answer.size());
        Received(std::span(answer).first(static_cast<std::size_t>(std::max(read, 0))));
        if (read < static_cast<int>(answer.size())) {
            Repeat(Length);
            continue;
        }
        const std::optional<std::uint16_t> n = CheckCountAnswer(answer);
        if (!n) {
            Repeat(Checksum);
            continue;
        }
        count = *n;
        Progressed();
        return true;
    }
}

bool SerialReadout::RecordsPhase(std::uint16_t count, int& stored) {
    // A meter may announce more records than the archive holds: the rest
    // are not asked for.
    const int limit = std::min<int>(count, ArchiveCapacity);
    std::uint16_t next = FirstRecordIndex;
    std::optional<RecordAnswer> taken;  // the answer stored last
    int sends = 0;                      // of the request now being asked
    int sendsForTaken = 0;              // of the request that got `taken`
    int copies = 0;                     // of `taken`, since it was stored
    archive_.Count = 0;
    while (archive_.Count < limit) {
        view_.SetProgressPosition(archive_.Count);
        view_.ProcessEvents();
        if (!GoesOn())
            return false;
        SendCommand(BuildRecordRequest(next));
        ++sends;
        if (!WaitForBytes(RecordAnswerSize, RecordSilence, true)) {
            Repeat(TimeOut);
            continue;
        }
        std::array<std::uint8_t, RecordAnswerSize> bytes{};
        const int read = comm_.Read(bytes.data(), bytes.size());
        Received(std::span(bytes).first(static_cast<std::size_t>(std::max(read, 0))));
        if (read < static_cast<int>(bytes.size())) {
            Repeat(Length);
            continue;
        }
        const std::optional<RecordAnswer> answer = CheckRecordAnswer(bytes);
        if (!answer) {
            Repeat(Checksum);
            continue;
        }
        // A meter slower than the wait answers every request it was sent,
        // the ones asked again included, one after the other, so answers to
        // the request before may still come now: copies of the answer stored
        // last, at most one for each time that request was sent beyond the
        // first. A copy beyond those is the meter's own answer to this
        // request: a record that names itself as the next one, in a chain
        // that never ends. Asking on would repeat it for ever; the records
        // phase ends there instead, with what was read.
        if (taken && answer->record == taken->record && answer->next == taken->next) {
            if (++copies < sendsForTaken) {
                Repeat(LateCopy);
                continue;
            }
            Log(QStringLiteral("запись называет саму себя следующей: чтение записей окончено"));
            break;
        }
        taken = answer;
        sendsForTaken = std::exchange(sends, 0);
        copies = 0;
        // An archive file opened during the waits may have changed the count.
        if (archive_.Count < 0 || archive_.Count >= limit)
            break;
        FillRecord(answer->record, archive_.Records[archive_.Count]);
        archive_.Count += 1;
        stored = archive_.Count;
        Progressed();
        next = answer->next;
        if (next == EndMark)
            break;
        Status(QStringLiteral("Считано из прибора записей: ") + QString::number(archive_.Count));
    }
    return true;
}

void SerialReadout::PurgeInput() {
    if (comm_.InQueCount() <= 0)
        return;
    // A line that never falls quiet (noise) is left to the exchange, which
    // fails and is asked again, once the read-out is to end.
    do {
        comm_.PurgeIn();
        view_.WaitPumping(QuietLine);
        view_.ProcessEvents();
    } while (comm_.InQueCount() > 0 && !abortRequested_);
}

void SerialReadout::SendCommand(std::span<const std::uint8_t> frame) {
    PurgeInput();
    if (SerialLinkLog.Enabled())
        Log(QStringLiteral("передано %1").arg(Hex(frame)));
    const auto length = static_cast<std::uint32_t>(frame.size());
    // Told once per read-out: a line that refuses every write (an adapter
    // pulled out) would otherwise raise a message at every repetition, and
    // the user could do nothing but close them.
    if (comm_.Write(frame.data(), length) != static_cast<int>(length) && !writeFailureTold_) {
        writeFailureTold_ = true;
        Warn(QStringLiteral("Ошибка записи команды в COM-порт."));
    }
    // The frame leaves in well under a millisecond at the link's rate; the
    // limit only keeps a stuck line from hanging the window.
    const std::uint32_t start = Ticks::Now();
    const std::uint32_t limit = length * WriteTimeoutMultiplier(comm_.BaudRate());
    while (comm_.OutQueCount() > 0 && Since(start) < limit) {
    }
    // Whatever the meter sends this soon is no answer to the frame.
    view_.WaitPumping(CommandDiscardWindow.count());
    comm_.PurgeIn();
}

bool SerialReadout::WaitForBytes(int count, std::uint32_t limit, bool untilSilent) {
    std::uint32_t start = Ticks::Now();
    int last = 0;
    for (;;) {
        const int waiting = comm_.InQueCount();
        if (waiting >= count)
            return true;
        if (abortRequested_)
            return false;
        // Bytes that came since the last look broke the silence, however
        // long that look was in coming on a busy machine.
        if (untilSilent && waiting != last) {
            last = waiting;
            start = Ticks::Now();
            continue;
        }
        const std::uint32_t passed = Since(start);
        if (passed >= limit)
            return false;
        // Asleep until something happens: the port's event thread tells of
        // the first byte of an answer. The bytes after it come at the line's
        // pace, and no event tells when they join bytes not yet read, so
        // while part of an answer waits they are looked for every
        // millisecond; a whole answer (a pseudo-terminal's) needs no look.
        view_.WaitForEvents(waiting > 0 ? std::min<std::uint32_t>(PartAnswerLook, limit - passed) : limit - passed);
    }
}

bool SerialReadout::PortLost() {
    if (comm_.Enabled())
        return false;
    Warn(QString::fromUtf8(PortMessage));
    return true;
}

bool SerialReadout::GoesOn() {
    TellSilence();
    return !abortRequested_ && !PortLost();
}

void SerialReadout::Status(const QString& text) {
    status_ = text;
    view_.SetStatusText(text);
}

void SerialReadout::Progressed() {
    lastProgress_ = Ticks::Now();
    if (std::exchange(silenceTold_, false))
        view_.SetStatusText(status_);
}

void SerialReadout::TellSilence() {
    // Right after an answer was taken (a phase's first request) this is
    // silent by itself.
    if (Since(lastProgress_) < SilenceToTell)
        return;
    // Told again at every request: whatever else wrote the status line
    // meanwhile (a Read command clears it), it says what goes on.
    silenceTold_ = true;
    view_.SetStatusText(QString::fromUtf8(SilenceText));
}

void SerialReadout::Received(std::span<const std::uint8_t> bytes) {
    if (SerialLinkLog.Enabled())
        Log(QStringLiteral("принято %1").arg(Hex(bytes)));
}

void SerialReadout::Log(const QString& text) {
    SerialLinkLog.Write(QStringLiteral("%1: %2").arg(result_.link, text));
}

void SerialReadout::Repeat(const char* reason) {
    Log(QStringLiteral("повтор запроса: ") + QString::fromUtf8(reason));
}

void SerialReadout::Warn(const QString& text) {
    boxes_.Show(text, ApplicationTitle(), MessageBox::MB_OK | MessageBox::MB_ICONWARNING | MessageBox::MB_TASKMODAL);
}
