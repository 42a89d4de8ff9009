/*
 * A top-level window with a cover label above a chart panel, drawn from the records the table
 * yields through RecordsOfTable. A TableFollower calls Redraw when the table changes, and
 * SetMaterials swaps the material table and redraws.
 */
#include "charts/widgets/ChartWindow.h"

#include "charts/widgets/ChartPanel.h"
#include "compaction/TableFollower.h"
#include "compaction/TableSamples.h"

#include <QLabel>
#include <QVBoxLayout>

ChartWindow::ChartWindow(const TStringGrid& grid, const TArchive& archive, FileDialogs& dialogs, Clipboard& clipboard,
                         MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), grid_(grid), archive_(archive), materials_(ReadMaterialTable()) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("График"));
    auto* layout = new QVBoxLayout(this);
    CoverLabel = new QLabel(this);
    CoverLabel->setObjectName(QStringLiteral("CoverLabel"));
    layout->addWidget(CoverLabel);
    Panel = new ChartPanel(dialogs, clipboard, messages, this);
    layout->addWidget(Panel, 1);
    // The follower must exist before the first Redraw, because Redraw calls it and would otherwise
    // use a null pointer.
    follower_ = new TableFollower(grid_, [this] { Redraw(); }, this);
    resize(900, 560);
    Redraw();
}

void ChartWindow::SetMaterials(const MaterialTable& materials) {
    materials_ = materials;
    Redraw();
}

void ChartWindow::Redraw() {
    follower_->Stop();
    const TableSelection selection = RecordsOfTable(grid_, archive_);
    CoverLabel->setText(CoverText(selection));
    Panel->Show(archive_, selection.records, materials_);
}
