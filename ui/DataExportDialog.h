#pragma once

#include <QDialog>

class QComboBox;
class QRadioButton;

// "Экспорт данных": the records as data for spreadsheets, a CSV file (with
// its decimal separator) or a workbook; the file is asked for after.
class DataExportDialog final : public QDialog {
    Q_OBJECT

public:
    explicit DataExportDialog(QWidget* parent = nullptr);

    bool Workbook() const;
    QChar Decimal() const;

    QRadioButton* CsvButton = nullptr;
    QRadioButton* WorkbookButton = nullptr;
    QComboBox* DecimalBox = nullptr;
};
