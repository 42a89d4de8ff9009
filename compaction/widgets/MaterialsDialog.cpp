/*
 * Edits the material table in a grid of one row per material index: the index and the meter's name
 * are read-only, and the lab's name, reference density and Kу limits are editable text. The norm
 * combo box and its button write a norm's minimum into the selected rows. OK runs TakeInput, which
 * parses every row anew and replaces the result only when all of them parse; otherwise the dialog
 * stays open on the faulty row. Result() holds the table given at construction until an OK
 * succeeds.
 */
#include "compaction/widgets/MaterialsDialog.h"

#include "archive/MeasurementTexts.h"
#include "compaction/LotTexts.h"
#include "platform/MessageBox.h"
#include "platform/widgets/TableCells.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace MessageBox;

namespace {

// Turns an optional number into cell text with the given decimals; an empty value gives an empty
// cell.
QString Shown(const std::optional<double>& value, int decimals) {
    if (!value)
        return QString();
    QString text = DecimalText(*value, decimals);
    // "2400,00" reads as "2400"; "0,980" as "0,98".
    if (text.contains(QLatin1Char(','))) {
        // Trimming happens only after a comma, so whole numbers keep their zeros; "1,050" becomes
        // "1,05", and "0,000" loses all zeros and then the comma, giving "0".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

}  // namespace

MaterialsDialog::MaterialsDialog(const MaterialTable& table, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), boxes_(boxes), result_(table) {
    setObjectName(QStringLiteral("MaterialsDialog"));
    setWindowTitle(QStringLiteral("Материалы"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Ку = ρ / ρэт. Пустой «Ку мин.» — без вывода о соответствии."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    Table = new QTableWidget(LastMaterial, Columns, this);
    Table->setObjectName(QStringLiteral("MaterialsTable"));
    Table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("В приборе"), QStringLiteral("Своё название"),
                                      QStringLiteral("ρэт, кг/м³"), QStringLiteral("Ку мин."),
                                      QStringLiteral("Ку макс.")});
    Table->verticalHeader()->hide();
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Material index i goes to row i - FirstMaterial; TakeInput reads the rows back by the same
    // mapping.
    for (int i = FirstMaterial; i <= LastMaterial; ++i) {
        const int row = i - FirstMaterial;
        const MaterialSetting& s = table.byIndex[static_cast<std::size_t>(i)];
        Table->setItem(row, Index, ReadOnlyCell(QString::number(i)));
        Table->setItem(row, MeterName, ReadOnlyCell(MaterialText(static_cast<std::int8_t>(i))));
        Table->setItem(row, Name, new QTableWidgetItem(s.name));
        Table->setItem(row, Reference, new QTableWidgetItem(Shown(s.reference, 2)));
        Table->setItem(row, MinimumK, new QTableWidgetItem(Shown(s.minimumK, 3)));
        Table->setItem(row, MaximumK, new QTableWidgetItem(Shown(s.maximumK, 3)));
    }
    Table->resizeColumnsToContents();
    Table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Table, 1);

    auto* norms = new QHBoxLayout;
    norms->addWidget(new QLabel(QStringLiteral("Требуемый Ку по норме:"), this));
    NormBox = new QComboBox(this);
    for (NormCategory c : {NormCategory::DenseTypesAB, NormCategory::TypesVGDAndPorous, NormCategory::ColdMixes})
        NormBox->addItem(NormCategoryText(c), static_cast<int>(c));
    norms->addWidget(NormBox, 1);
    auto* apply = new QPushButton(QStringLiteral("Для выделенных"), this);
    // Turning off auto-default keeps Enter from pressing this button when it has focus, so Enter
    // still goes to OK.
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this,
            [this] { ApplyNorm(static_cast<NormCategory>(NormBox->currentData().toInt())); });
    norms->addWidget(apply);
    layout->addLayout(norms);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MaterialsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MaterialsDialog::reject);
    layout->addWidget(buttons);
    resize(640, 520);
}

// Writes the norm's minimum, formatted like the other Kу cells, into the MinimumK column of each
// selected row; with no row selected nothing changes. The text is parsed only on OK.
void MaterialsDialog::ApplyNorm(NormCategory category) {
    const QString value = Shown(NormMinimum(category), 3);
    for (const QModelIndex& index : Table->selectionModel()->selectedRows())
        Table->item(index.row(), MinimumK)->setText(value);
}

bool MaterialsDialog::TakeInput() {
    // A fresh table is filled so that a fault in any row leaves result_ as it was.
    MaterialTable table;
    for (int i = FirstMaterial; i <= LastMaterial; ++i) {
        const int row = i - FirstMaterial;
        const MaterialInput input{Table->item(row, Name)->text(), Table->item(row, Reference)->text(),
                                  Table->item(row, MinimumK)->text(), Table->item(row, MaximumK)->text()};
        const auto parsed = ParseMaterialInput(input);
        // The parser gives either a MaterialSetting or an error text. The first error stops the
        // loop, names the material by index and meter name, and puts the current cell on that
        // row's reference column.
        if (const auto* error = std::get_if<QString>(&parsed)) {
            boxes_.Show(QStringLiteral("Материал %1 (%2): %3")
                            .arg(i)
                            .arg(MaterialText(static_cast<std::int8_t>(i)), *error),
                        windowTitle(), MB_OK | MB_ICONWARNING);
            Table->setCurrentCell(row, Reference);
            return false;
        }
        table.byIndex[static_cast<std::size_t>(i)] = std::get<MaterialSetting>(parsed);
    }
    result_ = table;
    return true;
}

// Both the OK button and Enter come here, and the dialog closes only when every row parses.
void MaterialsDialog::accept() {
    if (TakeInput())
        QDialog::accept();
}
