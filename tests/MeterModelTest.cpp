/*
 * Drives MeterModel, a meter built from a MeterSetup, through its serial and USB command answers
 * and checks them with the same protocol helpers a read-out uses. Each answer is a list of parts,
 * each a delay before it plus its bytes: serial answers are one checksummed frame, while USB
 * answers are a length header followed by data parts. The model counts the commands it took and
 * remembers every requested record index, and the tests read both back. Faults in the setup name a
 * command, an occurrence and a kind, and reshape only the answers they hit.
 */
#include "sim/MeterModel.h"

#include "protocol/DeviceRecord.h"
#include "protocol/MeterCommands.h"
#include "protocol/SerialFrames.h"
#include "protocol/UsbAnswers.h"
#include "support/Bytes.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;
// Concatenates the pieces in order into one vector; used to build expected answers from a record
// and its trailer.
ByteVector Join(std::initializer_list<ByteVector> pieces) {
    ByteVector all;
    for (const ByteVector& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The 24 bytes each archive entry's record turns into on the wire, in archive order; serial
// answers and USB record parts both carry them unchanged.
const ByteVector Record1 = Bytes({0x01, 0x00, 0x09, 0x05, 0x0E, 0x03, 0x03, 0x0B, 0x01, 0x00, 0xD9, 0x9A,
                                  0x12, 0x45, 0x00, 0x00, 0x00, 0x00, 0x48, 0xE1, 0xFA, 0x42, 0x00, 0x00});
const ByteVector Record2 = Bytes({0x02, 0x00, 0x00, 0x1E, 0x09, 0x15, 0x0C, 0x0C, 0x02, 0x00, 0x00, 0x48,
                                  0x03, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xC1, 0x00, 0x00});
const ByteVector Record3 = Bytes({0x03, 0x00, 0xAA, 0x3B, 0x17, 0x1F, 0x0C, 0x18, 0x10, 0x00, 0x00, 0x68,
                                  0xF8, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00});

// Two-byte commands: a code byte followed by its complement; the USB link takes the same frames.
const ByteVector IdentFrame = Bytes({0x01, 0xFE});
const ByteVector CountFrame = Bytes({0x02, 0xFD});
// Record requests: code, complement, the two index bytes low first, then two checksum bytes;
// FirstRequest carries index 0xFFFF, which is what BuildRecordRequest makes of FirstRecordIndex.
const ByteVector FirstRequest = Bytes({0x03, 0xFC, 0xFF, 0xFF, 0x80, 0x49});
const ByteVector Request5 = Bytes({0x03, 0xFC, 0x05, 0x00, 0xEB, 0x16});
const ByteVector Request9 = Bytes({0x03, 0xFC, 0x09, 0x00, 0x90, 0x26});

// A repeatable screen image of ScreenImageSize bytes, byte i being i*7 cut to eight bits (i = 40
// gives 280, stored as 24), so every meter built here sends an equal image.
ByteVector ScreenPattern() {
    ByteVector screen(ScreenImageSize);
    for (std::size_t i = 0; i < screen.size(); ++i)
        screen[i] = static_cast<std::uint8_t>(i * 7);
    return screen;
}

// Three records keyed 0, 5 and 9, chained 0 -> 5 -> 9 -> end; identification
// 15.03.2011; USB identification "AB\0CD".
MeterSetup ThreeRecordMeter() {
    MeterSetup setup;
    // Stores the record in device form under the given key and links it to the key of the next
    // entry.
    const auto entry = [](std::uint16_t index, TMeasurement m, std::uint16_t next) {
        return ArchiveEntry{index, ToDeviceRecord(m), next};
    };
    // A request for FirstRecordIndex is answered with the entry keyed 0; EndMark on the last entry
    // stops the chain.
    setup.archive = {
        entry(0, MakeRecord(1, 14, 5, 9, 3, 3, 11, 2345.678f, 1, 125.44f), 5),
        entry(5, MakeRecord(2, 9, 30, 0, 21, 12, 12, 2100.5f, 2, -12.25f), 9),
        entry(9, MakeRecord(3, 23, 59, DeletedMark, 31, 12, 24, 1987.25f, 16, 0.5f), EndMark),
    };
    // Serial identification text, sent back as these six bytes followed by a checksum.
    setup.identChars = {'1', '5', '0', '3', '1', '1'};
    // USB identification; its zero byte is sent like any other, since the USB answer states the
    // length L first.
    setup.usbIdent = Bytes({0x41, 0x42, 0x00, 0x43, 0x44});
    setup.screen = ScreenPattern();
    // Delay before the first part of every answer; later USB parts follow at 0 ms.
    setup.answerDelay = 20ms;
    return setup;
}

TEST(MeterModel, SerialReadOutOfAChainedArchive) {
    MeterModel meter(ThreeRecordMeter());

    // Serial identification answer: the six identification characters, then two checksum bytes,
    // after the 20 ms answer delay.
    EXPECT_EQ(meter.AnswerSerial(IdentFrame),
              (MeterAnswer{{20ms, Bytes({0x31, 0x35, 0x30, 0x33, 0x31, 0x31, 0x68, 0xFB})}}));
    // Count answer: N = 3 as two bytes low first, then two checksum bytes.
    EXPECT_EQ(meter.AnswerSerial(CountFrame), (MeterAnswer{{20ms, Bytes({0x03, 0x00, 0x40, 0x99})}}));

    // The requests as the read-out sends them, each with the index the previous
    // answer gave.
    struct Step {
        ByteVector request;
        ByteVector answer;
    };
    // Each record answer is the 24 record bytes, the next key as two bytes low first and two
    // checksum bytes; the last one names 0xFFFF, which the read-out sees as EndMark.
    const Step steps[] = {
        {FirstRequest, Join({Record1, Bytes({0x05, 0x00, 0x3D, 0x73})})},
        {Request5, Join({Record2, Bytes({0x09, 0x00, 0xE7, 0x7D})})},
        {Request9, Join({Record3, Bytes({0xFF, 0xFF, 0x66, 0xC9})})},
    };
    std::uint16_t next = FirstRecordIndex;
    for (const Step& s : steps) {
        // Checks that the request built from the running index matches the scripted one before it
        // is sent.
        ASSERT_EQ(Bytes(BuildRecordRequest(next)), s.request);
        const MeterAnswer answer = meter.AnswerSerial(s.request);
        ASSERT_EQ(answer, (MeterAnswer{{20ms, s.answer}}));
        // value() throws if the answer fails its check, which ends the test as a failure.
        next = CheckRecordAnswer(answer.front().bytes).value().next;
    }
    EXPECT_EQ(next, EndMark);
    // The first request is recorded as 0xFFFF, not as the key 0 it resolves to.
    EXPECT_EQ(meter.RequestedIndices(), (std::vector<std::uint16_t>{0xFFFF, 5, 9}));
    // Taken counts the commands the model answered, separately for each command kind.
    EXPECT_EQ(meter.Taken(MeterCommand::Ident), 1);
    EXPECT_EQ(meter.Taken(MeterCommand::Count), 1);
    EXPECT_EQ(meter.Taken(MeterCommand::Record), 3);
}

TEST(MeterModel, UsbAnswerPartsOfEachCommand) {
    MeterModel meter(ThreeRecordMeter());
    struct Case {
        const char* what;
        ByteVector command;
        MeterAnswer parts;
    };
    // The records answer gives n = 3 and s = 24, then each record as its own part; anything that
    // is not exactly a known two-byte code and complement gets no parts: the six-byte serial
    // request, a trailing byte, a bad complement, code 0x05 or no bytes.
    const Case cases[] = {
        {"identification: L, then L text bytes", IdentFrame,
         {{20ms, Bytes({0x05, 0x00, 0x00, 0x00})}, {0ms, Bytes({0x41, 0x42, 0x00, 0x43, 0x44})}}},
        {"count: length 2, then N", CountFrame,
         {{20ms, Bytes({0x02, 0x00, 0x00, 0x00})}, {0ms, Bytes({0x03, 0x00})}}},
        {"records: n and s, then one part per record", Bytes({0x03, 0xFC}),
         {{20ms, Bytes({0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00})},
          {0ms, Record1},
          {0ms, Record2},
          {0ms, Record3}}},
        {"screen: L, then the image", Bytes({0x04, 0xFB}),
         {{20ms, Bytes({0x80, 0x25, 0x00, 0x00})}, {0ms, ScreenPattern()}}},
        {"a serial record request", FirstRequest, {}},
        {"an extra byte", Bytes({0x01, 0xFE, 0x00}), {}},
        {"second byte not the complement", Bytes({0x01, 0xFD}), {}},
        {"unknown code", Bytes({0x05, 0xFA}), {}},
        {"nothing", {}, {}},
    };
    // One meter answers all cases in turn, so the Taken check below counts across them.
    for (const Case& c : cases)
        EXPECT_EQ(meter.AnswerUsb(c.command), c.parts) << c.what;
    // Only the USB records command counted as Record; the serial record request refused on USB did
    // not.
    EXPECT_EQ(meter.Taken(MeterCommand::Record), 1);
}

// TakeSerialInput looks at the start of the pending bytes: it returns no value while they could
// still grow into a frame, consumed 1 when the first byte cannot start a frame the serial link
// answers, otherwise the frame's length with its answer; bytes behind the frame are left for the
// next call.
TEST(MeterModel, SerialInputIsTakenFrameByFrame) {
    struct Case {
        const char* what;
        ByteVector pending;
        std::optional<std::size_t> consumed;  // empty: waits for more bytes
        bool answered;
    };
    const Case cases[] = {
        {"nothing", {}, std::nullopt, false},
        {"a code byte alone", Bytes({0x01}), std::nullopt, false},
        {"five bytes of a record request", Bytes({0x03, 0xFC, 0xFF, 0xFF, 0x80}), std::nullopt, false},
        {"unknown byte", Bytes({0x05, 0x01, 0xFE}), 1, false},
        {"second byte not the complement", Bytes({0x01, 0xFD}), 1, false},
        {"screen command: USB only", Bytes({0x04, 0xFB}), 1, false},
        {"request with its checksum high byte first", Bytes({0x03, 0xFC, 0xFF, 0xFF, 0x49, 0x80}), 1, false},
        {"identification, more bytes behind", Bytes({0x01, 0xFE, 0x02, 0xFD}), 2, true},
        {"count", CountFrame, 2, true},
        {"record request, more bytes behind", Join({FirstRequest, IdentFrame}), 6, true},
    };
    for (const Case& c : cases) {
        // A fresh meter for each case, so no earlier frame leaves state behind.
        MeterModel meter(ThreeRecordMeter());
        const std::optional<SerialStep> step = meter.TakeSerialInput(c.pending);
        ASSERT_EQ(step.has_value(), c.consumed.has_value()) << c.what;
        if (!step)
            continue;
        EXPECT_EQ(step->consumed, *c.consumed) << c.what;
        EXPECT_EQ(!step->answer.empty(), c.answered) << c.what;
    }

    // Garbage, a request cut short by the next command (its checksum fails, so
    // the meter slides on to the identification inside it), a count, and an
    // unfinished frame at the end.
    MeterModel meter(ThreeRecordMeter());
    // Trace: 0x00 is skipped; 0x03 0xFC 0x01 0xFE 0x02 0xFD parses as a request whose checksum
    // fails, so one byte goes and then 0xFC; the identification and count frames are answered; the
    // trailing 0x03 0xFC waits.
    const MeterAnswer answer = meter.AnswerSerial(Bytes({0x00, 0x03, 0xFC, 0x01, 0xFE, 0x02, 0xFD, 0x03, 0xFC}));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_TRUE(CheckIdentAnswer(answer[0].bytes));
    EXPECT_EQ(CheckCountAnswer(answer[1].bytes), 3);
    // The request that failed its checksum was never counted as a Record command.
    EXPECT_EQ(meter.Taken(MeterCommand::Record), 0);
}

TEST(MeterModel, SetupShapesTheAnswers) {
    MeterSetup setup = ThreeRecordMeter();
    // reportedCount changes only the count answers; the archive still holds three records and the
    // USB records header below still says n = 3.
    setup.reportedCount = 2;
    // usbRecordSize sets s and the size of every record part: 30 pads each 24-byte record with 6
    // zero bytes.
    setup.usbRecordSize = 30;
    MeterModel meter(setup);
    EXPECT_EQ(CheckCountAnswer(meter.AnswerSerial(CountFrame).at(0).bytes), 2);
    EXPECT_EQ(meter.AnswerUsb(CountFrame).at(1).bytes, Bytes({0x02, 0x00}));

    // Record parts padded to s with zero bytes.
    const MeterAnswer block = meter.AnswerUsb(Bytes({0x03, 0xFC}));
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(block[0].bytes, Bytes({0x03, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(block[3].bytes, Join({Record3, ByteVector(6, 0x00)}));

    // A part smaller than a record carries its first s bytes.
    meter.Setup().usbRecordSize = 20;
    // Setup() is changed in place and the next answer follows it; with s = 20 the last 4 bytes of
    // each record are left out.
    EXPECT_EQ(meter.AnswerUsb(Bytes({0x03, 0xFC})).at(1).bytes, ByteVector(Record1.begin(), Record1.begin() + 20));

    // An index no record is keyed by: silence, but the request is seen.
    EXPECT_EQ(meter.AnswerSerial(BuildRecordRequest(7)), MeterAnswer{});
    EXPECT_EQ(meter.RequestedIndices(), (std::vector<std::uint16_t>{7}));

    // An empty meter has no first record.
    MeterModel empty(MeterSetup{});
    EXPECT_EQ(empty.AnswerSerial(FirstRequest), MeterAnswer{});
    EXPECT_EQ(CheckCountAnswer(empty.AnswerSerial(CountFrame).at(0).bytes), 0);
    // With no entries the USB records answer is the header alone, n = 0 with the default s = 24,
    // and no record parts.
    EXPECT_EQ(empty.AnswerUsb(Bytes({0x03, 0xFC})),
              (MeterAnswer{{20ms, Bytes({0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00})}}));
}

// Each planned fault hits exactly the occurrence it names; the answers before
// and after it are those of a meter without faults.
TEST(MeterModel, FaultPlanHitsTheNamedOccurrence) {
    enum class Link { Serial, Usb };
    using Expect = std::function<MeterAnswer(MeterAnswer)>;
    struct Case {
        const char* what;
        MeterFault fault;
        Link link;
        ByteVector command;
        Expect expect;  // from the answer without the fault
    };
    // unchanged serves fault kinds the link has no use for; silent means no parts at all.
    const auto unchanged = [](MeterAnswer a) { return a; };
    const auto silent = [](MeterAnswer) { return MeterAnswer{}; };
    const ByteVector usbRecords = Bytes({0x03, 0xFC});

    const Case cases[] = {
        {"serial: no answer", {MeterCommand::Ident, 2, FaultKind::NoAnswer}, Link::Serial, IdentFrame, silent},
        {"serial: short answer", {MeterCommand::Record, 2, FaultKind::ShortAnswer, 27}, Link::Serial, FirstRequest,
         [](MeterAnswer a) {
             // ShortAnswer with 27 sends only the first 27 of the 28 record-answer bytes.
             a[0].bytes.resize(27);
             return a;
         }},
        {"serial: wrong checksum", {MeterCommand::Record, 2, FaultKind::WrongChecksum}, Link::Serial, FirstRequest,
         [](MeterAnswer a) {
             // WrongChecksum inverts both checksum bytes, the last two of the 28-byte record
             // answer.
             a[0].bytes[26] ^= 0xFF;
             a[0].bytes[27] ^= 0xFF;
             return a;
         }},
        {"serial: trickle one byte every 100 ms", {MeterCommand::Count, 2, FaultKind::Trickle, 1, 100ms},
         Link::Serial, CountFrame,
         [](MeterAnswer a) {
             const ByteVector b = a[0].bytes;
             // Trickle sends chunks of the given size; the first keeps the answer delay and each
             // later chunk waits the given gap, so the four count bytes come as four parts.
             return MeterAnswer{{20ms, {b[0]}}, {100ms, {b[1]}}, {100ms, {b[2]}}, {100ms, {b[3]}}};
         }},
        {"serial: trickle with a gap too long", {MeterCommand::Record, 2, FaultKind::Trickle, 10, 160ms},
         Link::Serial, FirstRequest,
         [](MeterAnswer a) {
             const ByteVector b = a[0].bytes;
             // 28 bytes in chunks of 10 arrive as 10, 10 and a last 8.
             return MeterAnswer{{20ms, ByteVector(b.begin(), b.begin() + 10)},
                                {160ms, ByteVector(b.begin() + 10, b.begin() + 20)},
                                {160ms, ByteVector(b.begin() + 20, b.end())}};
         }},
        {"serial: length fields exist only on USB", {MeterCommand::Count, 2, FaultKind::LengthField, 4},
         Link::Serial, CountFrame, unchanged},
        {"serial: every occurrence", {MeterCommand::Ident, 0, FaultKind::NoAnswer}, Link::Serial, IdentFrame, silent},
        {"USB: count length field 4", {MeterCommand::Count, 2, FaultKind::LengthField, 4}, Link::Usb, CountFrame,
         [](MeterAnswer a) {
             // On USB, LengthField overwrites the length header with the given value while the
             // data parts stay as they were.
             a[0].bytes = Bytes({0x04, 0x00, 0x00, 0x00});
             return a;
         }},
        {"USB: more records announced than sent", {MeterCommand::Record, 2, FaultKind::LengthField, 5}, Link::Usb,
         usbRecords,
         [](MeterAnswer a) {
             // For records it replaces n and keeps s = 24, so five records are announced and three
             // sent.
             a[0].bytes = Bytes({0x05, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00});
             return a;
         }},
        {"USB: time-out after 1 record", {MeterCommand::Record, 2, FaultKind::TimeoutAfterRecords, 1}, Link::Usb,
         usbRecords,
         [](MeterAnswer a) {
             // TimeoutAfterRecords 1 keeps the header and the first record part and sends nothing
             // after them.
             a.resize(2);
             return a;
         }},
        {"USB: time-out before any record", {MeterCommand::Record, 2, FaultKind::TimeoutAfterRecords, 0}, Link::Usb,
         usbRecords,
         [](MeterAnswer a) {
             // With 0 only the header goes out.
             a.resize(1);
             return a;
         }},
        {"USB: unplugged once the first record is read", {MeterCommand::Record, 2, FaultKind::UnplugAfterRecords, 1},
         Link::Usb, usbRecords,
         [](MeterAnswer a) {
             // UnplugAfterRecords cuts at the same point and also marks the last part sent with
             // unplugAfter.
             a.resize(2);
             a[1].unplugAfter = true;
             return a;
         }},
        {"USB: identification cut inside the text", {MeterCommand::Ident, 2, FaultKind::ShortAnswer, 6}, Link::Usb,
         IdentFrame,
         [](MeterAnswer a) {
             // ShortAnswer counts bytes across parts: 6 keeps the 4-byte length and 2 text bytes.
             a[1].bytes.resize(2);
             return a;
         }},
        {"USB: identification cut inside the length", {MeterCommand::Ident, 2, FaultKind::ShortAnswer, 2}, Link::Usb,
         IdentFrame,
         [](MeterAnswer a) {
             // 2 ends inside the length header, so the text part is dropped altogether.
             a.resize(1);
             a[0].bytes.resize(2);
             return a;
         }},
        {"USB: no screen", {MeterCommand::Screen, 2, FaultKind::NoAnswer}, Link::Usb, Bytes({0x04, 0xFB}), silent},
        {"USB: no checksums to spoil", {MeterCommand::Record, 2, FaultKind::WrongChecksum}, Link::Usb, usbRecords,
         unchanged},
        {"USB: parts late", {MeterCommand::Record, 2, FaultKind::Trickle, 0, 600ms}, Link::Usb, usbRecords,
         [](MeterAnswer a) {
             // Trickle with chunk size 0 on USB keeps every part whole and only sets the delay of
             // each part after the header.
             for (std::size_t i = 1; i < a.size(); ++i)
                 a[i].delay = 600ms;
             return a;
         }},
    };

    // A clean meter with the same setup gives the expected answer; both take the same command
    // three times, so an occurrence of 2 checks the answers before, at and after the hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterSetup setup = ThreeRecordMeter();
        MeterModel clean(setup);
        setup.faults = {c.fault};
        MeterModel faulty(setup);
        for (int occurrence = 1; occurrence <= 3; ++occurrence) {
            const auto ask = [&](MeterModel& m) {
                return c.link == Link::Serial ? m.AnswerSerial(c.command) : m.AnswerUsb(c.command);
            };
            const MeterAnswer expected = ask(clean);
            ASSERT_FALSE(expected.empty());
            // Occurrence 0 hits every time, as the every-occurrence case relies on.
            const bool hit = c.fault.occurrence == 0 || c.fault.occurrence == occurrence;
            EXPECT_EQ(ask(faulty), hit ? c.expect(expected) : expected) << "occurrence " << occurrence;
        }
    }
}

// Noise in place of the answer on both links: each part keeps its length and
// its time, its bytes are the seed's own noise.
TEST(MeterModel, GarbageReplacesTheBytesAndKeepsTheShape) {
    const ByteVector usbRecords = Bytes({0x03, 0xFC});
    for (const bool usb : {false, true}) {
        SCOPED_TRACE(usb ? "USB" : "serial");
        const auto answer = [&](std::vector<MeterFault> faults) {
            MeterSetup setup = ThreeRecordMeter();
            setup.faults = std::move(faults);
            MeterModel meter(setup);
            return usb ? meter.AnswerUsb(usbRecords) : meter.AnswerSerial(FirstRequest);
        };
        const MeterAnswer clean = answer({});
        // Garbage with seed 7, hitting the first Record command taken.
        const MeterAnswer noise = answer({{MeterCommand::Record, 1, FaultKind::Garbage, 7}});
        // Every part keeps its delay and size but changes its bytes, the USB header part included.
        ASSERT_EQ(noise.size(), clean.size());
        for (std::size_t i = 0; i < clean.size(); ++i) {
            EXPECT_EQ(noise[i].delay, clean[i].delay);
            EXPECT_EQ(noise[i].bytes.size(), clean[i].bytes.size());
            EXPECT_NE(noise[i].bytes, clean[i].bytes);
        }
        // The same seed repeats the same noise, while seed 8 gives other noise.
        EXPECT_EQ(answer({{MeterCommand::Record, 1, FaultKind::Garbage, 7}}), noise);
        EXPECT_NE(answer({{MeterCommand::Record, 1, FaultKind::Garbage, 8}}), noise);
    }
}

// One script for a read-out test: the second record request is answered with a
// bad checksum, the read-out asks again with the same index and the chain goes
// on as if nothing had happened.
TEST(MeterModel, RepeatedRequestAfterAFaultContinuesTheChain) {
    MeterSetup setup = ThreeRecordMeter();
    // Only the second Record command, the request for key 5, gets the bad checksum.
    setup.faults = {{MeterCommand::Record, 2, FaultKind::WrongChecksum}};
    MeterModel meter(setup);

    std::vector<ByteVector> stored;
    std::uint16_t next = FirstRecordIndex;
    // At most 10 requests, so a read-out stuck on an answer that keeps failing ends the loop
    // instead of spinning.
    for (int request = 0; request < 10 && stored.size() < 3; ++request) {
        const MeterAnswer answer = meter.AnswerSerial(BuildRecordRequest(next));
        ASSERT_EQ(answer.size(), 1u);
        const std::optional<RecordAnswer> record = CheckRecordAnswer(answer[0].bytes);
        // A failed check leaves next unchanged, so the same key is asked for again.
        if (!record)
            continue;
        stored.push_back(Bytes(record->record));
        next = record->next;
    }
    EXPECT_EQ(stored, (std::vector<ByteVector>{Record1, Record2, Record3}));
    // Key 5 appears twice: the answer with the bad checksum and its repeat.
    EXPECT_EQ(meter.RequestedIndices(), (std::vector<std::uint16_t>{0xFFFF, 5, 5, 9}));
}

}  // namespace
