/*
 * Keeps the texts and widths of four panels and paints them as sunken frames side by side. Text
 * changes go through Repaint, which paints at once and then holds any further paint until a
 * one-frame timer fires, when one catch-up paint shows the latest text.
 */
#include "ui/StatusBar.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

namespace {

// One frame of a 60 Hz screen.
constexpr int FrameMs = 16;

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    frame_.setSingleShot(true);
    frame_.setInterval(FrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] {
        // The flag is cleared as it is read, so any number of changes within a frame cost one
        // paint, and that paint starts the timer again.
        if (std::exchange(repaintDue_, false))
            Repaint();
    });
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    if (panels_.at(panel).text == text)
        return;
    panels_.at(panel).text = text;
    Repaint();
}

void TStatusBar::Repaint() {
    if (frame_.isActive()) {
        repaintDue_ = true;
        return;
    }
    update();
    frame_.start();
}

void TStatusBar::SetPanelWidth(int panel, int width) {
    if (panels_.at(panel).width == width)
        return;
    panels_.at(panel).width = width;
    // A width change repaints at once: the layout sets widths rarely, so it bypasses the frame
    // limit.
    update();
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    int left = 0;
    for (int i = 0; i < PanelCount; ++i) {
        const bool last = i == PanelCount - 1;
        // Each frame stops 2 pixels short of the next panel. The last panel takes the rest, never
        // less than zero: widths 50, 135 and 20 on a 400-pixel bar leave it 195.
        const int width = last ? std::max(this->width() - left, 0) : panels_[i].width;
        const QRect box(left, 0, width - 2, height());
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = box;
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        const QRect textBox = box.adjusted(3, 0, -3, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(panels_[i].text, Qt::ElideRight, textBox.width()));
        left += width;
    }
}
