#pragma once

#include "compaction/LotStatistics.h"
#include "compaction/MaterialTable.h"
#include "compaction/TableFollower.h"

#include <QWidget>

#include <functional>

class ChartPanel;
class Clipboard;
class FileDialogs;
class MessageBoxes;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TStringGrid;
struct TArchive;

// "Статистика": the figures of the records the table shows, or of the rows
// selected in it, per material and for the whole lot, with the compaction
// coefficients and the verdicts where the lab set its materials; under them
// every record with its Kу, those outside their limits in red, and beside
// them the same records' charts. It follows
// the table: a new selection, a new archive, moved rows.
class StatisticsWindow final : public QWidget {
    Q_OBJECT

public:
    StatisticsWindow(const TStringGrid& grid, const TArchive& archive, FileDialogs& dialogs, Clipboard& clipboard,
                     MessageBoxes& messages, QWidget* parent = nullptr);

    // Reads the materials and the table again and shows the figures.
    void Recompute();
    void SetMaterials(const MaterialTable& materials);

    const std::vector<LotStatistics>& Lots() const { return lots_; }
    // How many records the figures cover, and whether only selected ones.
    int Covered() const { return covered_; }
    bool SelectedOnly() const { return selectedOnly_; }
    bool PwlWanted() const;

    // Called by the protocol button (the window holds no report of its own).
    std::function<void()> onProtocol;

    QLabel* CoverLabel = nullptr;
    QCheckBox* PwlBox = nullptr;
    QTableWidget* LotTable = nullptr;
    QTableWidget* RecordTable = nullptr;
    QPushButton* ProtocolButton = nullptr;
    ChartPanel* Chart = nullptr;

private:
    void Show();

    const TStringGrid& grid_;
    const TArchive& archive_;
    MaterialTable materials_;
    std::vector<LotStatistics> lots_;
    int covered_ = 0;
    bool selectedOnly_ = false;
    TableFollower* follower_ = nullptr;
};
