#include "charts/widgets/ChartPicture.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QSvgGenerator>

namespace {

// Runs paint with the chart in a scene: its own, or one for the while.
template <typename Paint>
void InScene(QChart& chart, Paint paint) {
    if (QGraphicsScene* scene = chart.scene()) {
        paint(*scene);
        return;
    }
    QGraphicsScene scene;
    scene.addItem(&chart);
    paint(scene);
    // The chart is its owner's, not the scene's.
    scene.removeItem(&chart);
}

}  // namespace

void PaintChart(QChart& chart, QPainter& painter, const QRectF& target) {
    InScene(chart, [&](QGraphicsScene& scene) {
        scene.render(&painter, target, chart.sceneBoundingRect(), Qt::KeepAspectRatio);
    });
}

QImage ChartImage(QChart& chart) {
    const QSize size = chart.size().toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintChart(chart, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QByteArray ChartSvg(QChart& chart, const QString& title) {
    QByteArray svg;
    QBuffer buffer(&svg);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    const QSizeF size = chart.size();
    generator.setSize(size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), size));
    generator.setResolution(96);
    generator.setTitle(title);
    generator.setDescription(QStringLiteral("vel"));
    QPainter painter(&generator);
    PaintChart(chart, painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return svg;
}

QByteArray ChartSvgAt(QChart& chart, const QSizeF& size, const QString& title) {
    chart.resize(size);
    QByteArray svg;
    InScene(chart, [&](QGraphicsScene&) {
        // Qt Charts lays its axes and legend out when the scene is first
        // asked to paint; a chart fresh in a scene has its geometry then.
        chart.layout()->activate();
        svg = ChartSvg(chart, title);
    });
    return svg;
}
