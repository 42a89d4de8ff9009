/*
 * Serves the read-outs' view calls with stderr and the process's Qt event loop. Progress positions
 * print either as one line rewritten on a terminal or as plain lines at each new tenth. EndLine
 * closes an open line before other output, and ConsoleMessages calls it before printing a
 * question. Status texts are only stored, for the caller to print. Waits repeat WaitForEvents
 * until the time has passed.
 */
#include "headless/ConsoleView.h"

#include "headless/ConsoleProgress.h"
#include "platform/Ticks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace MessageBox;

ConsoleView::ConsoleView(std::FILE* err, bool terminal, bool quiet, bool english)
    : err_(err), terminal_(terminal), quiet_(quiet), english_(english) {}

void ConsoleView::SetStatusText(const QString& text) {
    status_ = text;
}

void ConsoleView::SetStatusAndHideProgress(const QString& text) {
    status_ = text;
    visible_ = false;
}

void ConsoleView::SetProgressRange(int, int maximum) {
    // The range of the record phase is the count; the earlier phases count
    // to 1000 for a bar of their own, which is no count of records.
    maximum_ = maximum == 1000 ? 0 : maximum;
    // Each phase starts its tenths anew, so a new range prints from its first tenth again.
    tenth_ = 0;
}

void ConsoleView::SetProgressPosition(int position) {
    position_ = position;
    if (quiet_ || maximum_ <= 0)
        return;
    if (terminal_) {
        std::fprintf(err_, "\r%s", qPrintable(ProgressText(std::min(position, maximum_), maximum_, english_)));
        std::fflush(err_);
        // The line has no newline yet, so EndLine must add one before anything else goes to
        // stderr.
        lineOpen_ = true;
        return;
    }
    if (const std::optional<int> tenth = TenthToPrint(position, maximum_, tenth_)) {
        tenth_ = *tenth;
        std::fprintf(err_, "%s\n", qPrintable(ProgressText(std::min(position, maximum_), maximum_, english_)));
        std::fflush(err_);
    }
}

void ConsoleView::EndLine() {
    // The flag is cleared here, so a second EndLine prints nothing.
    if (std::exchange(lineOpen_, false)) {
        std::fputc('\n', err_);
        std::fflush(err_);
    }
}

void ConsoleView::WaitPumping(std::uint32_t milliseconds) {
    const std::uint32_t start = Ticks::Now();
    // WaitForEvents returns on any event, so the rest is waited again: a 100 ms wait woken after
    // 30 ms waits about 70 more.
    while (Ticks::Elapsed(start, Ticks::Now()) < milliseconds)
        WaitForEvents(milliseconds - Ticks::Elapsed(start, Ticks::Now()));
}

void ConsoleView::ProcessEvents() {
    QCoreApplication::processEvents();
}

void ConsoleView::WaitForEvents(std::uint32_t milliseconds) {
    // A timer ends the sleep when nothing else does.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    // The clamp keeps the cast to int positive for very long waits.
    wake.start(static_cast<int>(std::min<std::uint32_t>(milliseconds, 1u << 30)));
    // This returns once events have been handled, whether or not the wake timer was among them.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int ConsoleMessages::Show(const QString& text, const QString&, unsigned type) {
    view_.EndLine();
    // Newlines become spaces, so each message is one line on stderr.
    std::fprintf(err_, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified()));
    std::fflush(err_);
    // The low four bits of type choose the set of buttons.
    switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}
