/*
 * Draws a prepared page onto a QPainter, and renders a placed picture as a PNG. Positions and
 * sizes in layout units are multiplied by unitsToDevice, or by pixelsPerUnit for a PNG. Each text
 * is drawn on one line, clipped to its rectangle, with a frame when the style asks for one. Each
 * picture's SVG is scaled into its rectangle, keeping its aspect ratio.
 */
#include "report/ReportPainter.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// A template's font height: negative is pixels at 96 dpi (layout units),
// positive is points.
double FontPixels(int height, double unitsToDevice) {
    // -16 gives 16 units, and 12 points give 12 × 96 / 72 = 16 units; the units are then scaled to
    // the device.
    const double units = height < 0 ? -height : height * 96.0 / 72.0;
    return units * unitsToDevice;
}

}  // namespace

void PaintReportPage(QPainter& painter, const PreparedPage& page, double unitsToDevice) {
    // Saved and restored around all the drawing, so the caller's pen, brush, font and clip come
    // back unchanged.
    painter.save();
    QPen line(Qt::black);
    // Frames are 0.75 layout units wide, but never thinner than one device pixel.
    line.setWidthF(std::max(1.0, unitsToDevice * 0.75));
    for (const PlacedText& text : page.texts) {
        const QRectF rect(text.rect.left() * unitsToDevice, text.rect.top() * unitsToDevice,
                          text.rect.width() * unitsToDevice, text.rect.height() * unitsToDevice);
        if (text.style.frame) {
            painter.setPen(line);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
        }
        QFont font(text.style.fontFamily);
        // The pixel size is rounded and held at 1 or more, so a tiny scale still gives a usable
        // font.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(FontPixels(text.style.fontHeight, unitsToDevice)))));
        font.setBold(text.style.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int alignment = text.style.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop);
        // One line, cut at the place's edges: the layout has set the font
        // small enough for any text but a hostile one.
        painter.save();
        // IntersectClip narrows any clip the caller set rather than replacing it.
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.drawText(rect, alignment | Qt::TextSingleLine, text.text);
        painter.restore();
    }
    for (const PlacedPicture& picture : page.pictures) {
        QSvgRenderer svg(picture.svg);
        if (!svg.isValid())
            continue;  // a damaged file's picture: the page without it
        const QRectF rect(picture.rect.left() * unitsToDevice, picture.rect.top() * unitsToDevice,
                          picture.rect.width() * unitsToDevice, picture.rect.height() * unitsToDevice);
        // The picture is scaled to fit inside the rectangle without distortion, and the clip keeps
        // it within the rectangle.
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        svg.render(&painter, rect);
        painter.restore();
    }
    painter.restore();
}

QByteArray PicturePng(const PlacedPicture& picture, double pixelsPerUnit) {
    // The image is the rectangle times pixelsPerUnit, rounded, and at least 1 by 1; an invalid SVG
    // gives a plain white image.
    const QSize size(std::max(1, static_cast<int>(std::lround(picture.rect.width() * pixelsPerUnit))),
                     std::max(1, static_cast<int>(std::lround(picture.rect.height() * pixelsPerUnit))));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QSvgRenderer svg(picture.svg);
    if (svg.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
