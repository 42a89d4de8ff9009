// Writes the seed corpora of the fuzz targets, one folder per target under the
// folder named on the command line: real exchanges and files from the meter
// model and the test fixtures, and the faults the window's tests meet.

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "fuzz/UsbScript.h"
#include "protocol/DeviceRecord.h"
#include "protocol/SerialFrames.h"
#include "sim/GeneratedArchive.h"
#include "support/Records.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

// main sets this once, before any seed is written. Every seed path is relative to it.
QDir root;

// On failure to create, open or fully write a seed, the whole run stops with status 1 rather than
// leave a corpus silently short.
void Seed(const char* target, const char* name, const QByteArray& bytes) {
    root.mkpath(QString::fromUtf8(target));
    QFile file(root.filePath(QStringLiteral("%1/%2").arg(QString::fromUtf8(target), QString::fromUtf8(name))));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

template <std::size_t N>
QByteArray Bytes(const std::array<std::uint8_t, N>& a) {
    return QByteArray(reinterpret_cast<const char*>(a.data()), static_cast<qsizetype>(N));
}

// The separator goes only between parts, so {"a", "b"} with '\1' gives "a\1b". An empty list gives
// an empty array.
QByteArray Joined(std::initializer_list<QByteArray> parts, char separator) {
    QByteArray out;
    bool first = true;
    for (const QByteArray& part : parts) {
        if (!first)
            out += separator;
        out += part;
        first = false;
    }
    return out;
}

void SerialSeeds(const TArchive& archive) {
    // Three record answers, numbered 1 to 3, from the first three archive records.
    QByteArray exchange = Bytes(BuildIdentAnswer({'1', '5', '0', '3', '1', '1'})) + Bytes(BuildCountAnswer(3));
    for (int i = 0; i < 3; ++i)
        exchange += Bytes(BuildRecordAnswer(ToDeviceRecord(archive.Records[i]), static_cast<std::uint16_t>(i + 1)));
    Seed("serial_answers", "exchange", exchange);
    Seed("serial_answers", "empty-archive", Bytes(BuildCountAnswer(0)));
    // The explicit length keeps the leading zero byte, which a plain C string would end at.
    QByteArray noise("\x00\xff\x01", 3);
    Seed("serial_answers", "noise-then-record",
         noise + Bytes(BuildRecordAnswer(ToDeviceRecord(archive.Records[7]), EndMark)));
    // Only the exchange's last 27 bytes, a tail cut out of its final answer.
    Seed("serial_answers", "short-record", exchange.right(27));
}

void ArchiveSeeds(const TArchive& archive) {
    const auto image = [&](int records) {
        return QByteArray(reinterpret_cast<const char*>(archive.Records), records * 24);
    };
    // The first byte is the archive target's "before" byte. 0 starts empty, so all five records
    // are taken. '\1' leaves room for one record of three. '\2' starts full, so none are taken.
    Seed("archive_file", "five-records", '\0' + image(5));
    Seed("archive_file", "one-short-of-full", '\1' + image(3));
    Seed("archive_file", "full", '\2' + image(2));
    // 47 bytes are one whole 24-byte record and 23 bytes of the next, which the reader must leave
    // out.
    Seed("archive_file", "cut-record", '\0' + image(2).left(47));
    const std::vector<ArchiveEntry> generated = GenerateArchive(4);
    // The single zero byte is the "before" byte: the archive starts empty.
    QByteArray meter("\0", 1);
    for (const ArchiveEntry& entry : generated)
        meter += QByteArray(reinterpret_cast<const char*>(entry.record.data()), DeviceRecordSize);
    Seed("archive_file", "generated", meter);

    // The journal's import: the file as it is.
    Seed("history_import", "five-records", image(5));
    Seed("history_import", "cut-record", image(2).left(47));
    // The import takes the file as it is, so the before byte is dropped.
    Seed("history_import", "generated", meter.mid(1));
}

void ProfileSeeds() {
    // Texts are separated by 0x01: the file, then section/key pairs, then the new value.
    // Config/COMPortNumber becomes COM3. The lower-case debug/logusb pair reads the [Debug] key
    // with different case.
    Seed("profile", "program-settings",
         Joined({"[Config]\r\nCOMPortNumber=USB\r\nLanguage=0\r\n\r\n[Debug]\r\nLogUSB=Y\r\n", "Config",
                 "COMPortNumber", "debug", "logusb", "Config", "Language", "COM3"},
                '\1'));
    // The changed key sits in a section the file lacks, so the write must add it. The quoted,
    // blank-padded Top tests reads that trim.
    Seed("profile", "new-section",
         Joined({"; comment\n[Form]\nLeft=10\nTop = ' 20 '\n", "Window", "Left", "Form", "Top", "Form", "Left",
                 "\"quoted value\""},
                '\1'));
    Seed("profile", "no-file-yet", Joined({"", "Config", "COMPortNumber", "USB"}, '\1'));
}

void LinkLogSeeds() {
    // The "\xfe" literal is closed before "Error" because E is a hex digit and would otherwise
    // extend the escape.
    Seed("link_log", "session",
         Joined({"usb_init", "usb_find_busses: 1", "usb_bulk_write: 2 bytes 01 00",
                 "usb_bulk_read: error reading from bulk endpoint: Connection timed out\n",
                 "\xfe" "Error: \r\nsecond line\r\n"},
                '\xff'));
    Seed("link_log", "russian", QByteArray("Прибор не подключен к шине USB"));
}

void ReportSeeds() {
    // The first byte, 0x02, is the report target's record count, 2. Then come the header, three
    // cells, the values of [A] and [B], and the font.
    Seed("report_texts", "measurement-report",
         Joined({"\x02Архив плотномера [A]", "[B]", "2345,68 & <b>", "Стр. [Page#] из [Pages]", "VEL-1 N17",
                 "12:30:00 (11 дек 2026)", "Times New Roman"},
                '\xff'));
    // A record count of 1. The texts carry braces, backslashes, a tab, a line break and nested
    // brackets for the RTF escaping.
    Seed("report_texts", "rtf-specials",
         Joined({"\x01{\\rtf1}", "tab\there", "line\nbreak", "[A][B][[A]]", "\\u-1?", "}{", "Arial;Bold"}, '\xff'));
}

void UsbSeeds() {
    // A default script, changed by the lambda and encoded as the usb_worker input.
    const auto script = [](auto change) {
        UsbScript s;
        change(s);
        return s.Encode();
    };
    Seed("usb_worker", "clean-read", script([](UsbScript&) {}));
    Seed("usb_worker", "empty-meter", script([](UsbScript& s) { s.records = 0; }));
    Seed("usb_worker", "count-length-4", script([](UsbScript& s) { s.faults = {{1, 0, 4, 4}}; }));
    // Record sizes around the 200-byte record buffer: 200 fits and 201 does not. 23 is one short
    // of the 24-byte record.
    Seed("usb_worker", "record-size-23", script([](UsbScript& s) { s.recordSize = 23; }));
    Seed("usb_worker", "record-size-200", script([](UsbScript& s) { s.recordSize = 200; }));
    Seed("usb_worker", "record-size-201", script([](UsbScript& s) { s.recordSize = 201; }));
    Seed("usb_worker", "timeout-after-5", script([](UsbScript& s) { s.faults = {{2, 0, 5, 5}}; }));
    Seed("usb_worker", "silent-ident", script([](UsbScript& s) { s.faults = {{0, 0, 0, 0}}; }));
    Seed("usb_worker", "short-count", script([](UsbScript& s) { s.faults = {{1, 1, 1, 5}}; }));
    Seed("usb_worker", "more-than-the-archive", script([](UsbScript& s) {
             // 2700 encodes as 0x8000 | 100, and Decode gives 2600 + 100 back.
             s.records = 2700;
             s.faults = {{2, 0, 4, 2700}};
         }));
    Seed("usb_worker", "announces-more-than-sent", script([](UsbScript& s) { s.faults = {{2, 0, 4, 40}}; }));
    // The largest int32.
    Seed("usb_worker", "screen-length-huge", script([](UsbScript& s) { s.faults = {{3, 0, 4, 0x7fffffff}}; }));
    Seed("usb_worker", "ident-length-negative", script([](UsbScript& s) { s.faults = {{0, 0, 4, -5}}; }));
    // 100 bytes, below Encode's 255-byte cap.
    Seed("usb_worker", "long-ident", script([](UsbScript& s) { s.ident = QByteArray(100, 'A'); }));
}

}  // namespace

// Seeds are written after FillPlausibleArchive, since the serial and archive seeds read its
// records, up to index 7.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    auto archive = std::make_unique<TArchive>();
    FillPlausibleArchive(*archive);
    SerialSeeds(*archive);
    ArchiveSeeds(*archive);
    ProfileSeeds();
    LinkLogSeeds();
    ReportSeeds();
    UsbSeeds();
    return 0;
}
