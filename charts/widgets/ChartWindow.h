#pragma once

#include "compaction/MaterialTable.h"

#include <QWidget>

class ChartPanel;
class Clipboard;
class FileDialogs;
class MessageBoxes;
class QLabel;
class TStringGrid;
class TableFollower;
struct TArchive;

// "График": the charts of the records the table shows, or of the rows
// selected in it; it follows the table as the statistics do.
class ChartWindow final : public QWidget {
    Q_OBJECT

public:
    ChartWindow(const TStringGrid& grid, const TArchive& archive, FileDialogs& dialogs, Clipboard& clipboard,
                MessageBoxes& messages, QWidget* parent = nullptr);

    // Reads the table again and draws it.
    void Redraw();
    void SetMaterials(const MaterialTable& materials);

    QLabel* CoverLabel = nullptr;
    ChartPanel* Panel = nullptr;

private:
    const TStringGrid& grid_;
    const TArchive& archive_;
    MaterialTable materials_;
    TableFollower* follower_ = nullptr;
};
