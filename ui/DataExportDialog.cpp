/*
 * Builds the export choice: a CSV button, checked by default, with a decimal-separator box
 * indented beneath it, and a workbook button. The caller reads the choice back through Workbook
 * and Decimal once the dialog is accepted.
 */
#include "ui/DataExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

DataExportDialog::DataExportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DataExportDialog"));
    setWindowTitle(QStringLiteral("Экспорт данных"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Записи таблицы в её порядке, по строке на запись —\n"
                                                "для сортировки, фильтров и расчётов в электронной таблице."),
                                 this));
    CsvButton = new QRadioButton(QStringLiteral("Текст CSV (поля через «;», UTF-8)"), this);
    CsvButton->setObjectName(QStringLiteral("CsvButton"));
    CsvButton->setChecked(true);
    layout->addWidget(CsvButton);
    auto* decimal = new QFormLayout;
    DecimalBox = new QComboBox(this);
    DecimalBox->setObjectName(QStringLiteral("DecimalBox"));
    DecimalBox->addItems({QStringLiteral("запятая (2345,68)"), QStringLiteral("точка (2345.68)")});
    decimal->addRow(QStringLiteral("Десятичный разделитель:"), DecimalBox);
    // The 24-pixel left margin sets the separator row beneath the CSV button it belongs to.
    decimal->setContentsMargins(24, 0, 0, 0);
    layout->addLayout(decimal);
    WorkbookButton = new QRadioButton(QStringLiteral("Книга Excel (XLSX): даты и числа как значения"), this);
    WorkbookButton->setObjectName(QStringLiteral("WorkbookButton"));
    layout->addWidget(WorkbookButton);
    // The separator box is enabled only while CSV is checked, so choosing the workbook greys it
    // out.
    connect(CsvButton, &QRadioButton::toggled, DecimalBox, &QComboBox::setEnabled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool DataExportDialog::Workbook() const {
    return WorkbookButton->isChecked();
}

QChar DataExportDialog::Decimal() const {
    // Index 1 gives a point; index 0, or no selection at all (-1), gives a comma.
    return DecimalBox->currentIndex() == 1 ? QLatin1Char('.') : QLatin1Char(',');
}
