/*
 * Each setter appends one text line to calls, and where a matching getter exists it also stores
 * the value. ProcessEvents and WaitForEvents instead count themselves in processEventsCalls. The
 * Qt event loop is served for real time only when realWaits is set. Otherwise WaitPumping returns
 * at once and WaitForEvents only processes pending events, so tests run without real delays.
 */
#include "support/RecordingMainView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

void RecordingMainView::SetStatusText(const QString& text) {
    status = text;
    calls << QStringLiteral("SetStatusText: ") + text;
}

void RecordingMainView::SetStatusAndHideProgress(const QString& text) {
    status = text;
    progressVisible = false;
    calls << QStringLiteral("SetStatusAndHideProgress: ") + text;
}

void RecordingMainView::SetStatusPanel1Text(const QString& text) {
    calls << QStringLiteral("SetStatusPanel1Text: ") + text;
}

void RecordingMainView::SetProgressRange(int minimum, int maximum) {
    calls << QStringLiteral("SetProgressRange: %1 %2").arg(minimum).arg(maximum);
}

void RecordingMainView::SetProgressPosition(int position) {
    progressPosition = position;
    calls << QStringLiteral("SetProgressPosition: %1").arg(position);
}

void RecordingMainView::SetProgressVisible(bool visible) {
    progressVisible = visible;
    calls << QStringLiteral("SetProgressVisible: %1").arg(visible);
}

// The colour is written as its integer value, for example "SetLinkColour: 65280".
void RecordingMainView::SetLinkColour(TColor colour) {
    calls << QStringLiteral("SetLinkColour: %1").arg(colour);
}

void RecordingMainView::ClearTable() {
    calls << QStringLiteral("ClearTable");
}

void RecordingMainView::ShowArchive() {
    calls << QStringLiteral("ShowArchive");
}

void RecordingMainView::WaitPumping(std::uint32_t milliseconds) {
    calls << QStringLiteral("WaitPumping: %1").arg(milliseconds);
    if (!realWaits)
        return;
    QElapsedTimer timer;
    timer.start();
    // One WaitForEvents can return early whenever any event arrives, so the loop passes on the
    // time left. For example, a 100 ms wait interrupted at 30 ms goes round again with 70.
    while (timer.elapsed() < milliseconds)
        WaitForEvents(static_cast<std::uint32_t>(milliseconds - timer.elapsed()));
}

void RecordingMainView::ProcessEvents() {
    ++processEventsCalls;
    QCoreApplication::processEvents();
}

void RecordingMainView::WaitForEvents(std::uint32_t milliseconds) {
    ++processEventsCalls;
    if (!realWaits) {
        QCoreApplication::processEvents();
        return;
    }
    // The single-shot timer posts an event at the deadline, so WaitForMoreEvents returns by then
    // even if nothing else happens. The timer is destroyed when the function returns.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(static_cast<int>(milliseconds));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
