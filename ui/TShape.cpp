/*
 * Draws the status bar's link indicator. SetBrushColor repaints and signals only when the colour
 * really changes.
 */
#include "ui/TShape.h"

#include <QPainter>

#include <algorithm>

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor colour) {
    if (brush_ == colour)
        return;
    brush_ = colour;
    update();
    Q_EMIT BrushColorChanged(colour);
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ToQColor(brush_));
    // The shorter side less one, so the one-pixel outline stays inside the widget; e.g. 20×14
    // gives d=13, drawn at (3.5, 0.5).
    const int d = std::min(width(), height()) - 1;
    painter.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}
