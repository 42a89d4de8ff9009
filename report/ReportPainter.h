#pragma once

#include "report/PreparedReport.h"

#include <QByteArray>

class QPainter;

// Paints one prepared page onto any painter (a window, a printer, a PDF
// file, an image): unitsToDevice device pixels per layout unit (1/96 inch),
// the paper's top-left corner at the painter's origin. Texts in their fonts,
// centred where the template says so, frames as thin lines.
void PaintReportPage(QPainter& painter, const PreparedPage& page, double unitsToDevice);

// A picture as pixels, for the files that take no vectors: its place at so
// many pixels a layout unit, on white.
QByteArray PicturePng(const PlacedPicture& picture, double pixelsPerUnit);
