/*
 * Builds the statistics window and keeps it in step with the archive table: a TableFollower calls
 * Recompute once the table settles, and the PWL box and SetMaterials call it directly. Recompute
 * takes the records the table shows, computes the lot figures from their samples, then fills the
 * lot table through Show, the chart and the per-record table. The window keeps references to the
 * grid and the archive, so both must outlive it; the material table is its own copy.
 */
#include "compaction/widgets/StatisticsWindow.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"
#include "archive/StringGrid.h"
#include "charts/widgets/ChartPanel.h"
#include "compaction/LotTexts.h"
#include "compaction/TableSamples.h"
#include "platform/widgets/TableCells.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

StatisticsWindow::StatisticsWindow(const TStringGrid& grid, const TArchive& archive, FileDialogs& dialogs,
                                   Clipboard& clipboard, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), grid_(grid), archive_(archive), materials_(ReadMaterialTable()) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Статистика"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CoverLabel = new QLabel(this);
    CoverLabel->setObjectName(QStringLiteral("CoverLabel"));
    top->addWidget(CoverLabel, 1);
    PwlBox = new QCheckBox(QStringLiteral("Процент в пределах допуска (PWL)"), this);
    connect(PwlBox, &QCheckBox::toggled, this, [this] { Recompute(); });
    top->addWidget(PwlBox);
    ProtocolButton = new QPushButton(QStringLiteral("Протокол…"), this);
    // The button does nothing until the owner sets onProtocol.
    connect(ProtocolButton, &QPushButton::clicked, this, [this] {
        if (onProtocol)
            onProtocol();
    });
    top->addWidget(ProtocolButton);
    layout->addLayout(top);

    // The figures on the left, the same records' chart on the right.
    auto* sides = new QSplitter(Qt::Horizontal, this);
    // The left side is a vertical splitter with the lot figures above the record list; the 3:2
    // stretch gives it more width than the chart.
    auto* split = new QSplitter(Qt::Vertical, sides);
    LotTable = new QTableWidget(split);
    LotTable->setObjectName(QStringLiteral("LotTable"));
    LotTable->verticalHeader()->hide();
    RecordTable = new QTableWidget(0, 6, split);
    RecordTable->setObjectName(QStringLiteral("RecordTable"));
    RecordTable->verticalHeader()->hide();
    RecordTable->setHorizontalHeaderLabels({QStringLiteral("№ зап."), QStringLiteral("Дата, время"),
                                            QStringLiteral("Плотность, кг/м³"), QStringLiteral("Материал"),
                                            QStringLiteral("Ку"), QStringLiteral("Норма")});
    RecordTable->horizontalHeader()->setStretchLastSection(true);
    split->addWidget(LotTable);
    split->addWidget(RecordTable);
    Chart = new ChartPanel(dialogs, clipboard, messages, sides);
    sides->addWidget(split);
    sides->addWidget(Chart);
    sides->setStretchFactor(0, 3);
    sides->setStretchFactor(1, 2);
    layout->addWidget(sides, 1);

    // The follower must exist before the first Recompute, which stops it before anything else.
    follower_ = new TableFollower(grid_, [this] { Recompute(); }, this);
    resize(1280, 620);
    Recompute();
}

bool StatisticsWindow::PwlWanted() const {
    return PwlBox->isChecked();
}

void StatisticsWindow::SetMaterials(const MaterialTable& materials) {
    materials_ = materials;
    Recompute();
}

void StatisticsWindow::Recompute() {
    // A change already waiting on the timer would only redo this same work.
    follower_->Stop();
    const TableSelection selection = RecordsOfTable(grid_, archive_);
    const std::vector<Sample> samples = SamplesOf(archive_, selection.records);
    // The PWL box is passed to the computation itself, so toggling it recomputes the lots rather
    // than only redrawing them.
    lots_ = ComputeLotStatistics(samples, materials_, PwlBox->isChecked());
    covered_ = static_cast<int>(selection.records.size());
    selectedOnly_ = selection.selectedOnly;
    CoverLabel->setText(CoverText(selection));
    Show();
    Chart->Show(archive_, selection.records, materials_);

    // One row per covered record, in the table's order; each recomputes its sample's Kу and limit
    // mark from the current materials. Three selected rows give three rows here and "По выделенным
    // строкам: 3" above.
    RecordTable->setRowCount(covered_);
    int row = 0;
    for (int record : selection.records) {
        const TMeasurement& m = archive_.Records[record];
        const Sample sample = SampleOf(m);
        const std::optional<double> k = CompactionCoefficient(sample, materials_);
        const LimitMark mark = LimitMarkOf(sample, materials_);
        const std::array<QString, 5> texts = MeasurementRowTexts(m);
        const QStringList cells{texts[0], texts[1], texts[2], materials_.NameOf(m.Material),
                                k ? DecimalText(*k, 3) : QString(), LimitMarkText(mark)};
        for (int col = 0; col < cells.size(); ++col) {
            // ReadOnlyCell's second argument is true only for the record number, density and Kу
            // columns. A record outside its limits has every cell in red, and a record with no
            // coefficient gets a blank Kу cell.
            QTableWidgetItem* item = ReadOnlyCell(cells[col], col == 0 || col == 2 || col == 4);
            if (mark == LimitMark::Outside)
                item->setForeground(Qt::red);
            RecordTable->setItem(row, col, item);
        }
        ++row;
    }
}

void StatisticsWindow::Show() {
    // Rebuilds the lot table from scratch: clear() drops items and headers, then the column count
    // follows LotHeads, which changes with the PWL choice.
    const bool pwl = PwlBox->isChecked();
    const QStringList heads = LotHeads(pwl);
    LotTable->clear();
    LotTable->setColumnCount(static_cast<int>(heads.size()));
    LotTable->setHorizontalHeaderLabels(heads);
    LotTable->setRowCount(static_cast<int>(lots_.size()));
    for (int row = 0; row < static_cast<int>(lots_.size()); ++row) {
        const QStringList texts = LotRowTexts(lots_[static_cast<std::size_t>(row)], materials_, pwl);
        for (int col = 0; col < texts.size(); ++col) {
            // The first and last columns get false as ReadOnlyCell's second argument, the ones
            // between true. The verdict in the last column turns red only when it reads exactly
            // "не соответствует".
            QTableWidgetItem* item = ReadOnlyCell(texts[col], col > 0 && col < texts.size() - 1);
            if (col == texts.size() - 1 && texts[col] == QLatin1String("не соответствует"))
                item->setForeground(Qt::red);
            LotTable->setItem(row, col, item);
        }
    }
    LotTable->resizeColumnsToContents();
}
