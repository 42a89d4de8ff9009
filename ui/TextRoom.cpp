#include "ui/TextRoom.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

void FitFontToRoom(QWidget& widget, const QString& text, int room) {
    // From the size the widget would have of its own (a text set anew may
    // need less shrinking than the one before), its other looks kept.
    QFont font = widget.font();
    const QFont own = widget.parentWidget() ? widget.parentWidget()->font() : widget.font();
    if (font.pointSizeF() <= 0 || own.pointSizeF() <= 0)
        return;  // a pixel-sized font: left as it is
    font.setPointSizeF(own.pointSizeF());
    while (QFontMetricsF(font).horizontalAdvance(text) > room && font.pointSizeF() - 0.5 >= MinRoomPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (font != widget.font())
        widget.setFont(font);
}

void FitLabel(QLabel& label, int room) {
    FitFontToRoom(label, label.text(), room);
    label.setFixedSize(room, std::max(label.height(), label.fontMetrics().height()));
}

int CaptionRoom(const QPushButton& button) {
    const QStyle* style = button.style();
    const int side = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) / 2 +
                     style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    return button.width() - 2 * side;
}

void FitButton(QPushButton& button) {
    FitFontToRoom(button, button.text(), CaptionRoom(button));
}
