#pragma once

#include "charts/DensityChart.h"
#include "compaction/MaterialTable.h"

#include <QWidget>

#include <vector>

class Clipboard;
class DensityChartView;
class FileDialogs;
class MessageBoxes;
class QChart;
class QChartView;
class QComboBox;
class QPrinter;
class QPushButton;
class QTabWidget;

// The charts of a set of records: density along the time or the order of the
// records (a switch), and the histograms; with what takes a chart out of the
// window: save as PNG or SVG, copy, print, and the zoom back to the whole.
class ChartPanel final : public QWidget {
    Q_OBJECT

public:
    ChartPanel(FileDialogs& dialogs, Clipboard& clipboard, MessageBoxes& messages, QWidget* parent = nullptr);

    // Draws the records given (archive indices in the table's order).
    void Show(const TArchive& archive, const std::vector<int>& records, const MaterialTable& materials);

    ChartAxis Axis() const;
    // The chart on the tab shown.
    QChart* ShownChart() const;

    // Writes the chart shown to a file, PNG or SVG by the name's extension;
    // the failure's text, or nothing.
    QString SaveTo(const QString& path);
    void Save();
    void Copy();
    void Print();
    bool PrintOn(QPrinter& printer);

    QComboBox* AxisBox = nullptr;
    QTabWidget* Tabs = nullptr;
    DensityChartView* DensityView = nullptr;
    QChartView* HistogramView = nullptr;
    QPushButton* ResetButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;

private:
    void Draw();

    FileDialogs& dialogs_;
    Clipboard& clipboard_;
    MessageBoxes& messages_;
    const TArchive* archive_ = nullptr;
    std::vector<int> records_;
    MaterialTable materials_;
};
