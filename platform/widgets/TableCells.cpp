/*
 * Makes a cell that can be selected but, lacking Qt::ItemIsEditable, not edited; the caller takes
 * the new item.
 */
#include "platform/widgets/TableCells.h"

#include <QTableWidgetItem>

QTableWidgetItem* ReadOnlyCell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}
