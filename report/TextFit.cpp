#include "report/TextFit.h"

#include <QFont>
#include <QFontMetricsF>

namespace {

// Room for the frame's lines and a little air on either side.
constexpr double SideRoom = 2.0;
// Measured at ten times the size: whole-pixel rounding of a small font's
// advances would misjudge a long text.
constexpr int MeasureScale = 10;

double Width(const TextObject& style, const QString& text, int pixels) {
    QFont font(style.fontFamily);
    font.setPixelSize(pixels * MeasureScale);
    font.setBold(style.bold);
    return QFontMetricsF(font).horizontalAdvance(text) / MeasureScale;
}

int Pixels(int fontHeight) {
    return fontHeight < 0 ? -fontHeight : (fontHeight * 96 + 36) / 72;
}

}  // namespace

int FittingFontHeight(const TextObject& style, const QString& text, double width) {
    const double room = width - SideRoom;
    int pixels = Pixels(style.fontHeight);
    if (text.isEmpty() || pixels <= MinFitPixels || Width(style, text, pixels) <= room)
        return style.fontHeight;
    while (pixels > MinFitPixels && Width(style, text, pixels) > room)
        --pixels;
    return -pixels;
}
