/*
 * Shows the five title-block fields as line edits prefilled from the given details and hands them
 * back through Details(). OK, labelled "Просмотр", only closes the dialog as accepted; what
 * follows is up to the caller.
 */
#include "compaction/widgets/ProtocolDetailsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

ProtocolDetailsDialog::ProtocolDetailsDialog(const ProtocolDetails& details, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProtocolDetailsDialog"));
    setWindowTitle(QStringLiteral("Протокол контроля уплотнения"));
    auto* form = new QFormLayout(this);
    // Each field is created with its text, given a 320-pixel minimum width and added as one
    // labelled form row, in the order of these calls.
    const auto field = [&](const QString& label, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setMinimumWidth(320);
        form->addRow(label, edit);
        return edit;
    };
    Object = field(QStringLiteral("Объект:"), details.object);
    Layer = field(QStringLiteral("Слой:"), details.layer);
    TestDate = field(QStringLiteral("Дата испытания:"), details.testDate);
    Technician = field(QStringLiteral("Испытание провёл:"), details.technician);
    Checker = field(QStringLiteral("Проверил:"), details.checker);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Просмотр"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

ProtocolDetails ProtocolDetailsDialog::Details() const {
    // The braces fill ProtocolDetails in declaration order, so the edits must stay listed as
    // object, layer, test date, technician, checker.
    return {Object->text(), Layer->text(), TestDate->text(), Technician->text(), Checker->text()};
}
