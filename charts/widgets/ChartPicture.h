#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

class QChart;
class QPainter;

// A chart out of the window: painted on any device at any size, as a PNG's
// picture or as an SVG document. Qt Charts paints through its graphics
// scene; a chart in none (one made for a file or the protocol) is put in a
// scene of its own for the while.

// Paints the chart as it stands (its zoom, its legend) into target, scaled
// to it.
void PaintChart(QChart& chart, QPainter& painter, const QRectF& target);

// The chart at its present size.
QImage ChartImage(QChart& chart);

// An SVG document of the chart at its present size (in pixels at 96 dpi):
// lines, points and texts stay vectors.
QByteArray ChartSvg(QChart& chart, const QString& title);

// A chart made only for a file: laid out at the size first.
QByteArray ChartSvgAt(QChart& chart, const QSizeF& size, const QString& title);
