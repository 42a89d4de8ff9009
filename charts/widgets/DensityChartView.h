#pragma once

#include "charts/DensityChart.h"

#include <QChartView>
#include <QTimer>

#include <functional>

// The density chart in a window: the wheel zooms around the pointer, the
// left button drags the view, Home goes back to the whole chart, and the
// pointer on a point shows its record.
class DensityChartView final : public QChartView {
    Q_OBJECT

public:
    explicit DensityChartView(QWidget* parent = nullptr);

    void SetChart(const DensityChart& chart, ChartAxis axis);
    const DensityChart& Model() const { return model_; }
    ChartAxis Axis() const { return axis_; }

    // The tooltip text of a record (the archive index of a point).
    std::function<QString(int record)> pointText;

    // One wheel step, in or out, around a point of the view.
    void ZoomAt(const QPointF& at, bool in);
    // The whole chart again.
    void ResetView();
    // The record of the point within a few pixels of a place in the view,
    // the nearest, or -1.
    int RecordAt(const QPoint& at) const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // While the chart moves under the wheel or the mouse it is painted
    // without smoothing, which takes two thirds of a frame of a full
    // archive; once it rests, smooth again.
    void Moving();

    DensityChart model_;
    ChartAxis axis_ = ChartAxis::Order;
    std::optional<QPoint> dragFrom_;
    QTimer resting_;
};
