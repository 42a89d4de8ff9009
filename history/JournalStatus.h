#pragma once

#include "history/HistoryDatabase.h"

#include <QString>

// What the journal's panel of the status bar says once a read-out of
// `count` records, complete or cut short, came back from the journal:
// how many of its records are new, and "все записи сохранены" only when the
// read-out was complete, committed and read back equal (the meter may be
// cleared then); otherwise why not.
QString JournalPanelText(const HistoryDatabase::Stored& stored, int count, bool complete);

// The panel while a read-out is on its way into the journal.
QString JournalStoringText();
