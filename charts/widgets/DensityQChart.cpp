/*
 * Turns a DensityChart into a QChart with a time or order axis, one line per material, one line
 * per limit and one hollow-ring scatter for points outside their limits. Each series carries an
 * object name ("series", "limit" or "outside") and a "source" index; DensityChartView::RecordAt
 * uses these to find the material lines and map them back to the model. ShownX converts stored x
 * values the same way for points, lines and the axis range. Axes and series are handed to the
 * chart, and the caller owns the returned chart.
 */
#include "charts/widgets/DensityQChart.h"

#include "charts/widgets/ChartColors.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <map>

namespace {

constexpr char SourceProperty[] = "source";
// Above this many points, line markers are hidden and the rings around outside points shrink from
// 11 to 6.
constexpr int ManyPoints = 300;

// Labels on round values however odd the range the chart needs.
void RoundTicks(QValueAxis& axis, double low, double high, int most) {
    axis.setTickType(QValueAxis::TicksDynamic);
    // Anchoring ticks at 0 puts them on whole multiples of the round interval, which keeps the
    // count at most `most`.
    axis.setTickAnchor(0);
    axis.setTickInterval(RoundBinWidth(low, high, most));
}

}  // namespace

double ShownX(double x, ChartAxis axis) {
    if (axis == ChartAxis::Order)
        return x;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x), Qt::UTC);
    // The stored milliseconds are read as UTC, then rebuilt as local time with the same clock
    // reading. The local-time axis therefore shows the stored clock time: at UTC+3, a stored 12:00
    // reads 12:00, not 15:00.
    return static_cast<double>(QDateTime(utc.date(), utc.time()).toMSecsSinceEpoch());
}

std::unique_ptr<QChart> MakeDensityQChart(const DensityChart& chart, ChartAxis axis) {
    auto qchart = std::make_unique<QChart>();
    qchart->setAnimationOptions(QChart::NoAnimation);
    qchart->setBackgroundRoundness(0);
    qchart->legend()->setAlignment(Qt::AlignBottom);

    QAbstractAxis* x = nullptr;
    if (axis == ChartAxis::Time) {
        auto* time = new QDateTimeAxis;
        time->setFormat(QStringLiteral("dd.MM.yy hh:mm"));
        time->setTitleText(QStringLiteral("Время измерения"));
        // The range is shifted by ShownX exactly as the points are, so they line up.
        time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ShownX(chart.xMin, axis))),
                       QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ShownX(chart.xMax, axis))));
        x = time;
    } else {
        auto* order = new QValueAxis;
        order->setLabelFormat(QStringLiteral("%d"));
        order->setTitleText(QStringLiteral("Порядок записей"));
        order->setRange(chart.xMin, chart.xMax);
        RoundTicks(*order, chart.xMin, chart.xMax, 10);
        x = order;
    }
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(QStringLiteral("Плотность, кг/м³"));
    y->setRange(chart.yMin, chart.yMax);
    RoundTicks(*y, chart.yMin, chart.yMax, 8);
    qchart->addAxis(x, Qt::AlignBottom);
    qchart->addAxis(y, Qt::AlignLeft);
    const auto attach = [&](QAbstractSeries* series, const char* kind, int source) {
        series->setObjectName(QLatin1String(kind));
        series->setProperty(SourceProperty, source);
        // A series must be in the chart before it can be attached to the axes.
        qchart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };

    // The total over all materials decides the markers of every line together.
    std::size_t total = 0;
    for (const DensitySeries& source : chart.series)
        total += source.points.size();
    std::map<int, QColor> colorOf;
    auto* outside = new QScatterSeries;
    outside->setName(QStringLiteral("Вне пределов"));
    outside->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    outside->setMarkerSize(11);
    // Hollow rings are drawn around the points of the lines, which lie at the same x and density.
    outside->setBrush(Qt::NoBrush);
    outside->setPen(QPen(OutsideColor, 2));
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const DensitySeries& source = chart.series[i];
        const QColor color = MaterialColor(source.material);
        colorOf[source.material] = color;
        auto* line = new QLineSeries;
        line->setName(source.name);
        line->setPen(QPen(color, 1.5));
        // Points of their own where they can be told apart; a long read-out
        // reads better as its lines (and draws faster while zooming).
        line->setPointsVisible(total <= static_cast<std::size_t>(ManyPoints));
        line->setMarkerSize(5);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(source.points.size()));
        for (const ChartPoint& p : source.points)
            points.append(QPointF(ShownX(p.x, axis), p.density));
        line->replace(points);
        // The index i is the "source" that RecordAt uses to find the model series.
        attach(line, "series", static_cast<int>(i));
        for (const ChartPoint& p : source.outside)
            outside->append(ShownX(p.x, axis), p.density);
    }
    if (outside->count() > ManyPoints)
        outside->setMarkerSize(6);

    // Lines reach well past the points, so that they stay across the chart
    // as it is panned or zoomed out; not so far that painting gives up their
    // dashes (it draws a line of too many dashes solid).
    const double reach = (chart.xMax - chart.xMin) * 20;
    // With an order axis of 1..101 the reach is 2000, so each line runs from −1999 to 2101.
    for (std::size_t i = 0; i < chart.lines.size(); ++i) {
        const LimitLine& limit = chart.lines[i];
        auto* line = new QLineSeries;
        line->setName(limit.label);
        const bool reference = limit.kind == LimitKind::Reference;
        // The reference line is drawn solid and thin; the limit lines are dashed and thicker, in
        // the material's colour.
        QPen pen(colorOf[limit.material], reference ? 1.5 : 2.5);
        pen.setStyle(reference ? Qt::SolidLine : Qt::DashLine);
        line->setPen(pen);
        line->append(ShownX(chart.xMin - reach, axis), limit.density);
        line->append(ShownX(chart.xMax + reach, axis), limit.density);
        attach(line, "limit", static_cast<int>(i));
    }
    // The outside series is attached last and only when it has points; otherwise the chart never
    // took it, so it is deleted here.
    if (outside->count() > 0) {
        attach(outside, "outside", -1);
        // Legend markers exist only after attach; they are filled red, since the series has no
        // brush.
        for (QLegendMarker* marker : qchart->legend()->markers(outside))
            marker->setBrush(OutsideColor);
    } else {
        delete outside;
    }
    return qchart;
}
