/*
 * Tests TLinkLog, a link log kept beside the settings and switched on only by the settings file,
 * with times taken from a fake clock. Each test writes the settings before calling Start, and each
 * Write then appends one CRLF-ended line stamped with the clock's time, preceded by a day header
 * whenever a file begins or the date changes. The cases cover the switch values, line breaks
 * inside entries, moving a full file aside, a named pipe in the file's place, a deleted file, and
 * two threads writing at once.
 */
#include "app/LinkLog.h"

#include "app/AppPaths.h"
#include "support/FakeClock.h"
#include "support/ScopedProcessState.h"

#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

namespace {

// The log as start-up configures it: the file beside the settings, switched
// by the settings file.
class LinkLogTest : public ::testing::Test {
protected:
    // The file closes when f leaves scope, so the settings are on disk before a log reads them.
    void Settings(const QByteArray& content) const {
        QFile f(SettingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    static QByteArray Log() {
        QFile f(LinkLogPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Builds another log on the same paths and clock, for cases that each need one not yet
    // started.
    TLinkLog MakeLog() { return TLinkLog(LinkLogPath, &LinkLogSwitchFromSettings, clock.Get()); }

    TemporaryProgramFolder program;
    FakeClock clock;
    // Built before any settings exist; the tests write the settings and only then call Start.
    TLinkLog log{LinkLogPath, &LinkLogSwitchFromSettings, clock.Get()};
};

TEST_F(LinkLogTest, SwitchedOnOnlyByAnUpperCaseY) {
    struct Case {
        const char* settings;
        bool on;
    };
    // Only a value starting with an upper-case Y switches the log on, while section and key match
    // in any case, so "Yes" under [debug]/logusb counts and "y" or "yes" do not.
    const Case cases[] = {
        {"", false},
        {"[Debug]\nLogUSB=N\n", false},
        {"[Debug]\nLogUSB=y\n", false},
        {"[Debug]\nLogUSB=yes\n", false},
        {"[Debug]\nLogUSB=Y\n", true},
        {"[debug]\nlogusb=Yes\n", true},
    };
    for (const Case& c : cases) {
        // A case that switched the log on leaves its file behind, so it is removed before the next
        // case checks existence.
        QFile::remove(LinkLogPath);
        Settings(c.settings);
        TLinkLog fresh = MakeLog();
        fresh.Start();
        fresh.Write(QStringLiteral("LibUsb loaded!"));
        EXPECT_EQ(fresh.Enabled(), c.on) << c.settings;
        EXPECT_EQ(QFile::exists(LinkLogPath), c.on) << c.settings;
    }
}

TEST_F(LinkLogTest, NewFileStartsWithAnEmptyLineAndTheDayHeader) {
    Settings("[Debug]\nLogUSB=Y\n");
    log.Start();
    log.Write(QStringLiteral("LoadLibrary(\"libusb0.dll\");"));
    log.Write(QStringLiteral("\r\nabc\r\ndef\r\n"));
    log.Write(QStringLiteral("a\rb\nc"));
    // The expected text shows breaks at an entry's ends dropped and each CR or LF inside turned
    // into a space, so CR LF between abc and def gives two spaces.
    EXPECT_EQ(Log(), QByteArray("\r\n========== 09.12.2026 ==========\r\n"
                                "14:05:09 LoadLibrary(\"libusb0.dll\");\r\n"
                                "14:05:09 abc  def\r\n"
                                "14:05:09 a b c\r\n"));
}

// A log left on with no meter plugged in would grow without end: past the
// limit the file moves aside to ".1", replacing the older one, and a new
// file starts with the day header.
TEST_F(LinkLogTest, AFullLogMovesAsideAndANewOneStarts) {
    Settings("[Debug]\nLogUSB=Y\n");
    // The header is 36 bytes, so the limit is 36 + 3 × 21 = 99 bytes.
    const QByteArray header("\r\n========== 09.12.2026 ==========\r\n");
    const QByteArray entry("14:05:09 0123456789\r\n");  // 21 bytes
    log.SetSizeLimit(header.size() + 3 * entry.size());
    log.Start();
    for (int i = 0; i < 3; ++i)
        log.Write(QStringLiteral("0123456789"));
    EXPECT_EQ(Log(), header + entry + entry + entry) << "up to the limit, one file";
    EXPECT_FALSE(QFile::exists(LinkLogPath + QStringLiteral(".1")));

    // A fourth entry would take the file to 120 bytes, past 99, so the full 99-byte file becomes
    // ".1" and the entry starts a new file after a fresh header.
    log.Write(QStringLiteral("0123456789"));
    EXPECT_EQ(Log(), header + entry);
    QFile first(LinkLogPath + QStringLiteral(".1"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), header + entry + entry + entry);
    first.close();

    // The next turn replaces the old file: never more than two.
    for (int i = 0; i < 3; ++i)
        log.Write(QStringLiteral("abcdefghij"));
    // After the first two writes the log holds header, entry and two others at 99 bytes; the third
    // overflows, so ".1" is replaced by that file and the log keeps header plus one other.
    const QByteArray other("14:05:09 abcdefghij\r\n");
    EXPECT_EQ(Log(), header + other);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), header + entry + other + other);
    EXPECT_EQ(QDir(program.folder.path()).entryList({QStringLiteral("LogUSB.log*")}).size(), 2);
}

TEST_F(LinkLogTest, FirstEntryAfterMidnightGetsOneNewHeader) {
    Settings("[Debug]\nLogUSB=Y\n");
    // The first entry gets the first day's header; the entry after midnight gets the next day's
    // header, and the one after it shares that header.
    clock.now = QDateTime(QDate(2026, 12, 9), QTime(23, 59, 58));
    log.Start();
    log.Write(QStringLiteral("before"));
    clock.now = QDateTime(QDate(2026, 12, 10), QTime(0, 0, 1));
    log.Write(QStringLiteral("after"));
    log.Write(QStringLiteral("later"));
    EXPECT_EQ(Log(), QByteArray("\r\n========== 09.12.2026 ==========\r\n"
                                "23:59:58 before\r\n"
                                "\r\n========== 10.12.2026 ==========\r\n"
                                "00:00:01 after\r\n"
                                "00:00:01 later\r\n"));
}

// Opening a pipe without a reader to write would wait for one for ever.
TEST_F(LinkLogTest, APipeInTheLogsPlaceIsNotWritten) {
    Settings("[Debug]\nLogUSB=Y\n");
    // Reaching the check at all shows Write did not block on the FIFO, and StillAPipe shows the
    // path still holds a pipe.
    const NamedPipe pipe(LinkLogPath);
    ASSERT_TRUE(pipe.Made());
    log.Start();
    log.Write(QStringLiteral("Find buses and devices..."));
    EXPECT_TRUE(pipe.StillAPipe());
}

TEST_F(LinkLogTest, DeletedFileStaysGoneUntilTheDateChanges) {
    Settings("[Debug]\nLogUSB=Y\n");
    log.Start();
    log.Write(QStringLiteral("first"));
    // A file removed while the log runs is not made again for entries on the same day; the first
    // entry on the next day starts a new file with its header.
    QFile::remove(LinkLogPath);
    log.Write(QStringLiteral("dropped"));
    EXPECT_FALSE(QFile::exists(LinkLogPath));
    clock.now = clock.now.addDays(1);
    log.Write(QStringLiteral("next day"));
    EXPECT_EQ(Log(), QByteArray("\r\n========== 10.12.2026 ==========\r\n"
                                "14:05:09 next day\r\n"));
}

TEST_F(LinkLogTest, EntriesFromTwoThreadsAreNeitherLostNorSplit) {
    Settings("[Debug]\nLogUSB=Y\n");
    log.Start();
    constexpr int PerThread = 10000;
    // Each entry carries the thread's tag, its sequence number and 40 copies of the tag, so a line
    // mixing two entries breaks the pattern.
    auto writer = [this](QChar tag) {
        for (int i = 0; i < PerThread; ++i)
            log.Write(QStringLiteral("%1 %2 ").arg(tag).arg(i) + QString(40, tag));
    };
    std::thread a(writer, QLatin1Char('A'));
    std::thread b(writer, QLatin1Char('B'));
    a.join();
    b.join();

    // The log begins with CR LF and then the header, so splitting on LF gives a lone CR and the
    // header first, which mid(2) skips; the empty piece after the final LF is skipped below.
    const QList<QByteArray> lines = Log().split('\n');
    const QRegularExpression entry(QStringLiteral("^14:05:09 ([AB]) (\\d+) (A{40}|B{40})\r$"));
    int count[2] = {0, 0};
    int next[2] = {0, 0};
    for (const QByteArray& line : lines.mid(2)) {  // after the empty line and the header
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
        ASSERT_TRUE(m.hasMatch()) << line.constData();
        const int who = m.captured(1) == QStringLiteral("A") ? 0 : 1;
        // The 40-character run must carry the same tag as the entry's start, which catches an
        // entry cut into by the other thread.
        ASSERT_EQ(m.captured(3).front(), m.captured(1).front());
        // Each thread's numbers must rise by one from 0, so a lost or reordered entry fails here,
        // and the counts confirm all 10000 from each thread.
        EXPECT_EQ(m.captured(2).toInt(), next[who]++);  // each thread's entries in order
        ++count[who];
    }
    EXPECT_EQ(count[0], PerThread);
    EXPECT_EQ(count[1], PerThread);
}

}  // namespace
