#pragma once

#include "compaction/MaterialTable.h"

#include <QDialog>

class MessageBoxes;
class QComboBox;
class QTableWidget;

// "Материалы": for each of the meter's 16 materials the lab's own name, the
// reference density and the required Kу (with an optional upper limit). The
// norm categories fill the minimum of the selected rows. OK takes the table
// only when every row is sound, and otherwise says which row and why.
class MaterialsDialog final : public QDialog {
    Q_OBJECT

public:
    MaterialsDialog(const MaterialTable& table, MessageBoxes& boxes, QWidget* parent = nullptr);

    // Takes the rows as typed; false, with a message, at the first fault.
    bool TakeInput();
    const MaterialTable& Result() const { return result_; }
    // The selected rows' minimum Kу from a norm category.
    void ApplyNorm(NormCategory category);

    void accept() override;

    QTableWidget* Table = nullptr;
    QComboBox* NormBox = nullptr;

    enum Column { Index, MeterName, Name, Reference, MinimumK, MaximumK, Columns };

private:
    MessageBoxes& boxes_;
    MaterialTable result_;
};
