/*
 * Builds the histogram chart. All histograms are laid onto one run of bins that starts at the
 * lowest start. Each histogram becomes a bar set padded with zeros to that run. Each lower limit
 * becomes a dashed upright line on the same axes, placed by BinPosition.
 */
#include "charts/widgets/HistogramQChart.h"

#include "charts/widgets/ChartColors.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

// Bin i's lower edge sits at i - 0.5. For example, with start 2300 and width 10, density 2352
// gives 5.2 - 0.5 = 4.7, which lies between bin 5's edges at 4.5 and 5.5.
double BinPosition(double density, double start, double width) {
    return (density - start) / width - 0.5;
}

std::unique_ptr<QChart> MakeHistogramQChart(const std::vector<DensityHistogram>& histograms) {
    auto qchart = std::make_unique<QChart>();
    qchart->setAnimationOptions(QChart::NoAnimation);
    qchart->setBackgroundRoundness(0);
    qchart->legend()->setAlignment(Qt::AlignBottom);
    // With no histograms the chart has no series and no axes.
    if (histograms.empty())
        return qchart;

    // Shared bins: every histogram's bins lie on multiples of the same width.
    const double width = histograms.front().width;
    double start = histograms.front().start;
    for (const DensityHistogram& h : histograms)
        start = std::min(start, h.start);
    // For example, with width 10, one histogram from 2300 with 5 bins and one from 2320 with 4
    // give start 2300, offsets 0 and 2, and bins = max(5, 6) = 6.
    int bins = 0;
    for (const DensityHistogram& h : histograms)
        bins = std::max(bins, static_cast<int>(std::lround((h.start - start) / width)) + static_cast<int>(h.counts.size()));

    auto* bars = new QBarSeries;
    bars->setObjectName(QStringLiteral("bars"));
    bars->setBarWidth(0.9);
    int highest = 0;
    for (const DensityHistogram& h : histograms) {
        auto* set = new QBarSet(h.name);
        set->setColor(MaterialColor(h.material));
        set->setBorderColor(MaterialColor(h.material).darker(130));
        // Rounding keeps a fractional quotient such as 1.9999 from landing one bin low.
        const int offset = static_cast<int>(std::lround((h.start - start) / width));
        QList<qreal> values(bins, 0.0);
        for (std::size_t i = 0; i < h.counts.size(); ++i) {
            values[offset + static_cast<int>(i)] = h.counts[i];
            highest = std::max(highest, h.counts[i]);
        }
        set->append(values);
        bars->append(set);
    }

    auto* x = new QCategoryAxis;
    x->setTitleText(QStringLiteral("Плотность, кг/м³"));
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(-0.5, bins - 0.5);
    // About ten labelled edges, whatever the number of bins.
    const int every = std::max(1, (bins + 9) / 10);
    for (int edge = 0; edge <= bins; edge += every)
        x->append(QLocale::c().toString(start + edge * width, 'f', width < 1 ? 1 : 0), edge - 0.5);
    x->setGridLineVisible(false);

    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("Число измерений"));
    y->setLabelFormat(QStringLiteral("%d"));
    // A tenth of headroom above the tallest bar, at least 1. For example, a tallest bar of 17
    // gives top 19 and ticks every 3.
    const double top = std::max(1.0, std::ceil(highest * 1.1));
    y->setRange(0, top);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(std::max(1.0, std::ceil(top / 8)));

    qchart->addAxis(x, Qt::AlignBottom);
    qchart->addAxis(y, Qt::AlignLeft);
    qchart->addSeries(bars);
    bars->attachAxis(x);
    bars->attachAxis(y);
    for (const DensityHistogram& h : histograms) {
        if (!h.lowerLimit)
            continue;
        auto* line = new QLineSeries;
        line->setObjectName(QStringLiteral("limit"));
        line->setName(h.limitLabel);
        QPen pen(MaterialColor(h.material), 2.5);
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        const double at = BinPosition(*h.lowerLimit, start, width);
        line->append(at, 0);
        line->append(at, top);
        qchart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    return qchart;
}
