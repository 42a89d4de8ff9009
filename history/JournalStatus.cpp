/*
 * Builds the journal panel's status text from a Store result, checking in order: nothing stored,
 * read-out cut short, write not verified, all saved.
 */
#include "history/JournalStatus.h"

QString JournalPanelText(const HistoryDatabase::Stored& stored, int count, bool complete) {
    if (stored.readout == 0)
        return QStringLiteral("Журнал не записан: ") + stored.error;
    const QString fresh = QStringLiteral("новых: %1 из %2").arg(stored.fresh).arg(count);
    if (!complete)
        return fresh + QStringLiteral(" — чтение прервано, сохранено прочитанное");
    // Reached only for a complete read-out; with 5 fresh of 120 it reads "новых: 5 из 120" plus
    // the unconfirmed note.
    if (!stored.verified)
        return fresh + QStringLiteral(" — запись в журнал не подтвердилась");
    return fresh + QStringLiteral(" — все записи сохранены");
}

QString JournalStoringText() {
    return QStringLiteral("Журнал: сохранение…");
}
