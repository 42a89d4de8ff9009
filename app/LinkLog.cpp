/*
 * Runs the USB and serial link logs, each a TLinkLog whose mutex guards its path, switch, enabled
 * flag, date and size limit. Start reads the switch and writes a day header, and Write then
 * appends timestamped single-line entries. Each append opens, writes and closes the file, and
 * moves it to ".1" when the size limit would be passed. Configure has to come before Start for a
 * new path or switch to count, because enabled_ is worked out only in StartLocked.
 */
#include "app/LinkLog.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cstdio>

TLinkLog LinkLog;
TLinkLog SerialLinkLog;

namespace {

QByteArray DayHeader(const QDateTime& now) {
    return QStringLiteral("\r\n========== %1 ==========\r\n").arg(now.toString(QStringLiteral("dd.MM.yyyy"))).toUtf8();
}

// Breaks at the ends are dropped first so that they vanish rather than turn into blanks:
// "\r\nA\r\nB\n" becomes "A  B", with two blanks for the inner "\r\n".
QString OneLine(QString message) {
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype first = 0;
    while (first < message.size() && isBreak(message[first]))
        ++first;
    qsizetype end = message.size();
    while (end > first && isBreak(message[end - 1]))
        --end;
    message = message.mid(first, end - first);
    for (QChar& c : message)
        if (isBreak(c))
            c = QLatin1Char(' ');
    return message;
}

}  // namespace

bool LinkLogSwitchOn(const QString& logUsb) {
    // The test is case-sensitive, so "Yes" and "Y" switch the log on, but "yes", "N" and an empty
    // value do not.
    return logUsb.startsWith(QLatin1Char('Y'));
}

bool LinkLogSwitchFromSettings() {
    return LinkLogSwitchOn(ReadSetting(QStringLiteral("Debug"), QStringLiteral("LogUSB"), QStringLiteral("N"), 8));
}

bool SerialLinkLogSwitchFromSettings() {
    return LinkLogSwitchOn(ReadSetting(QStringLiteral("Debug"), QStringLiteral("LogCOM"), QStringLiteral("N"), 8));
}

void StartSerialLinkLog() {
    SerialLinkLog.Configure(SerialLinkLogPath, &SerialLinkLogSwitchFromSettings);
    SerialLinkLog.Start();
}

TLinkLog::TLinkLog(const QString& path, Switch isOn, Clock clock)
    : path_(path), isOn_(std::move(isOn)), clock_(std::move(clock)) {}

void TLinkLog::Configure(const QString& path, Switch isOn) {
    const std::lock_guard guard(lock_);
    path_ = path;
    isOn_ = std::move(isOn);
}

void TLinkLog::Start() {
    const std::lock_guard guard(lock_);
    StartLocked(clock_());
}

void TLinkLog::StartLocked(const QDateTime& now) {
    // An unset switch counts as off. The switch is read only here, so a changed setting takes
    // effect at the next Start or at the next date change in Write.
    enabled_ = isOn_ && isOn_();
    if (!enabled_ || path_.isEmpty())
        return;
    AppendLocked(DayHeader(now), true, now);
}

void TLinkLog::AppendLocked(const QByteArray& bytes, bool create, const QDateTime& now) {
    QFile file;
    if (!OpenRegularFileToAppend(file, path_, create))
        return;
    // An empty file is never moved aside, so an entry larger than the limit still lands in it.
    // With a limit of 100, a file of 90 and an entry of 20, 110 > 100 moves the file aside.
    if (file.size() > 0 && file.size() + bytes.size() > sizeLimit_) {
        file.close();
        // rename() replaces the old ".1" in one step: there is never a
        // moment without either file.
        const QString old = path_ + QStringLiteral(".1");
        // If the move fails, the entry is dropped and the full file is left in place.
        if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(old).constData()) != 0)
            return;
        if (!OpenRegularFileToAppend(file, path_, true))
            return;
        // When the bytes being appended are the day header itself, it is not written twice; any
        // other entry gets a header first in the new file.
        if (bytes != DayHeader(now))
            file.write(DayHeader(now));
    }
    file.write(bytes);
}

void TLinkLog::SetSizeLimit(qint64 bytes) {
    const std::lock_guard guard(lock_);
    sizeLimit_ = bytes;
}

void TLinkLog::Write(const QString& message) {
    const std::lock_guard guard(lock_);
    // Switched off, only the first entry's date is kept: the clock (which
    // looks the time zone up anew) is not asked for every transfer of a read.
    if (!enabled_ && dateTaken_)
        return;
    const QDateTime now = clock_();
    // The first Write fixes logDate_ whether the log is on or off, and later dates are compared
    // against it.
    if (!dateTaken_) {
        logDate_ = now.date();
        dateTaken_ = true;
    }
    if (!enabled_)
        return;
    // A new date rereads the switch through StartLocked, which writes that day's header when the
    // switch is on. If the log has gone off, the early return above drops every later entry.
    if (now.date() != logDate_) {
        StartLocked(now);
        logDate_ = now.date();
    }
    const QString entry = now.toString(QStringLiteral("hh:mm:ss ")) + OneLine(message) + QStringLiteral("\r\n");
    // create is false, so a file deleted since Start is not recreated without its day header.
    AppendLocked(entry.toUtf8(), false, now);
}

bool TLinkLog::Enabled() const {
    const std::lock_guard guard(lock_);
    return enabled_;
}
