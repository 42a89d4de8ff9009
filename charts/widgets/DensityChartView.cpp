/*
 * A chart view that keeps its own copy of the DensityChart model and axis, so it can rebuild the
 * QChart on reset and map pointer positions back to records. The wheel and keys zoom through
 * ZoomAt, and a left drag scrolls the chart. Each zoom or scroll calls Moving, which turns
 * smoothing off and restarts a 150 ms single-shot timer whose timeout turns it back on. Hovering
 * without a drag looks up the nearest record and shows pointText's tooltip.
 */
#include "charts/widgets/DensityChartView.h"

#include "charts/widgets/DensityQChart.h"

#include <QAbstractAxis>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// Zooming in shows 1/1.25 = 0.8 of the plot area; zooming out shows 1.25 times it.
constexpr double ZoomStep = 1.25;  // a wheel notch
// Distances are compared squared, against 64.
constexpr double HitPixels = 8;    // how near the pointer a point counts as under it

}  // namespace

DensityChartView::DensityChartView(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("DensityChartView"));
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setRubberBand(QChartView::NoRubberBand);
    setToolTip(QString());
    resting_.setSingleShot(true);
    resting_.setInterval(150);
    // The repaint draws the last still frame smoothed again.
    connect(&resting_, &QTimer::timeout, this, [this] {
        setRenderHint(QPainter::Antialiasing);
        viewport()->update();
    });
}

void DensityChartView::Moving() {
    setRenderHint(QPainter::Antialiasing, false);
    // Restarting the timer puts smoothing back only 150 ms after the last move.
    resting_.start();
}

void DensityChartView::SetChart(const DensityChart& model, ChartAxis axis) {
    model_ = model;
    axis_ = axis;
    // The view owns the chart it shows but lets go of the one it showed.
    QChart* old = chart();
    setChart(MakeDensityQChart(model_, axis_).release());
    delete old;
}

void DensityChartView::ZoomAt(const QPointF& at, bool in) {
    QChart* c = chart();
    const QRectF area = c->plotArea();
    // A point outside the plot area, or a key press, zooms around the centre.
    const QPointF centre = area.contains(at) ? at : area.center();
    const double factor = in ? 1 / ZoomStep : ZoomStep;
    Moving();
    // The point under the pointer stays where it is.
    const QRectF shown(centre.x() - (centre.x() - area.left()) * factor, centre.y() - (centre.y() - area.top()) * factor,
                       area.width() * factor, area.height() * factor);
    // With the area's left edge at 100, a width of 400 and the centre at 300, zooming in gives a
    // left edge of 300 − 200×0.8 = 140 and a width of 320, so 300 keeps its half-way place.
    c->zoomIn(shown);
}

void DensityChartView::ResetView() {
    // Rebuilding from the stored model drops every zoom and scroll.
    SetChart(model_, axis_);
}

int DensityChartView::RecordAt(const QPoint& at) const {
    QChart* c = chart();
    const QPointF scene = mapToScene(at);
    // Turns view pixels into chart coordinates, the frame that plotArea and mapToPosition use.
    const QPointF inChart = c->mapFromScene(scene);
    if (!c->plotArea().contains(inChart))
        return -1;
    const QList<QAbstractSeries*> all = c->series();
    int best = -1;
    double bestDistance = HitPixels * HitPixels;
    for (QAbstractSeries* series : all) {
        // Only the material lines are searched; the limit lines and the outside marks are skipped.
        // The "source" property of a line is its index into model_.series.
        if (series->objectName() != QLatin1String("series"))
            continue;
        const int index = series->property("source").toInt();
        for (const ChartPoint& p : model_.series[static_cast<std::size_t>(index)].points) {
            const QPointF place = c->mapToPosition(QPointF(ShownX(p.x, axis_), p.density), series);
            const double dx = place.x() - inChart.x();
            const double dy = place.y() - inChart.y();
            // Because of "<=", the later of two equally near points wins; only points within 8
            // pixels can win at all.
            if (dx * dx + dy * dy <= bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = p.record;
            }
        }
    }
    return best;
}

void DensityChartView::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units, so a smaller delta gives 0 steps and the event is ignored, which
    // lets the parent handle it.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    // Each notch is a separate ZoomAt around the same point.
    for (int i = 0; i < std::abs(steps); ++i)
        ZoomAt(at, steps > 0);
    event->accept();
}

void DensityChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press is not passed to QChartView, so its own left-button handling does not run.
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void DensityChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint moved = at - *dragFrom_;
        // The start point moves on with each event, so each scroll covers only the distance since
        // the last event.
        dragFrom_ = at;
        // Scrolling moves the view, so the picture moves the other way.
        Moving();
        // Only x is negated, because pixel y grows downward while the density axis grows upward.
        chart()->scroll(-moved.x(), moved.y());
        event->accept();
        return;
    }
    const int record = RecordAt(at);
    // Tooltips appear only when no drag is under way and a callback is set.
    if (record >= 0 && pointText)
        QToolTip::showText(event->globalPosition().toPoint(), pointText(record), this);
    else
        QToolTip::hideText();
    QChartView::mouseMoveEvent(event);
}

void DensityChartView::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release that ends a drag is taken here; anything else goes to QChartView.
    if (event->button() == Qt::LeftButton && dragFrom_) {
        dragFrom_.reset();
        unsetCursor();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void DensityChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Home:
        ResetView();
        break;
    case Qt::Key_Plus:
    // The "=" key also zooms in, so "+" works without Shift where both share a key.
    case Qt::Key_Equal:
        ZoomAt(chart()->plotArea().center(), true);
        break;
    case Qt::Key_Minus:
        ZoomAt(chart()->plotArea().center(), false);
        break;
    default:
        // Unhandled keys go to the base class and are not accepted here.
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}
