/*
 * Shows a modal dialog for the paper, orientation and four margins, filled from the current page
 * setup. On OK it builds a new PageSetup from the choices, and returns nothing when cancelled.
 */
#include "report/PageSetupDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// What a title bar keeps for its icon and its buttons beside the title.
constexpr int TitleBarButtonsRoom = 140;

}  // namespace

std::optional<PageSetup> AskPageSetup(const PageSetup& current, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PageSetup"));
    dialog.setWindowTitle(QStringLiteral("Параметры страницы"));
    // Wide enough for its title beside the title bar's buttons.
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + TitleBarButtonsRoom);
    auto* form = new QFormLayout(&dialog);
    auto* paper = new QComboBox(&dialog);
    struct Paper {
        const char* name;
        double width;
        double height;
    };
    // Each paper's width is its short side. Orientation later decides which side is the width.
    static constexpr Paper Papers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};
    const double shortSide = std::min(current.widthMm, current.heightMm);
    for (const Paper& p : Papers) {
        paper->addItem(QString::fromLatin1(p.name));
        // The current paper is found by its short side, within 0.5 mm, so either orientation
        // matches. With no match the combo stays at A4, its first item.
        if (std::abs(p.width - shortSide) < 0.5)
            paper->setCurrentIndex(paper->count() - 1);
    }
    auto* orientation = new QComboBox(&dialog);
    orientation->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная")});
    orientation->setCurrentIndex(current.landscape ? 1 : 0);
    const auto margin = [&](double value) {
        auto* box = new QDoubleSpinBox(&dialog);
        // Margins are limited to 0–100 mm, and values outside that range are clamped by the spin
        // box.
        box->setRange(0, 100);
        box->setSuffix(QStringLiteral(" мм"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox* left = margin(current.leftMm);
    QDoubleSpinBox* top = margin(current.topMm);
    QDoubleSpinBox* right = margin(current.rightMm);
    QDoubleSpinBox* bottom = margin(current.bottomMm);
    form->addRow(QStringLiteral("Бумага"), paper);
    form->addRow(QStringLiteral("Ориентация"), orientation);
    form->addRow(QStringLiteral("Поле слева"), left);
    form->addRow(QStringLiteral("Поле сверху"), top);
    form->addRow(QStringLiteral("Поле справа"), right);
    form->addRow(QStringLiteral("Поле снизу"), bottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The combo always holds the four papers, so the index is valid. A current size that matched
    // no paper comes back as the chosen paper's size.
    const Paper& chosen = Papers[paper->currentIndex()];
    PageSetup page;
    page.landscape = orientation->currentIndex() == 1;
    // Landscape swaps the sides: A4 landscape gives a width of 297 and a height of 210.
    page.widthMm = page.landscape ? chosen.height : chosen.width;
    page.heightMm = page.landscape ? chosen.width : chosen.height;
    page.leftMm = left->value();
    page.topMm = top->value();
    page.rightMm = right->value();
    page.bottomMm = bottom->value();
    return page;
}
