#pragma once

#include <QString>

// [History] of the settings file: whether the journal of read-outs is kept
// (Enabled, "Y" unless its first character is "N"), and where (Database: a
// file path, by default history.sqlite in the data folder beside Vel.ini, a
// relative one taken from there; or a server, "postgresql://...").
struct HistorySettings {
    bool enabled = true;
    QString database;
};

// From the values as stored (empty: missing) and the data folder.
HistorySettings ParseHistorySettings(const QString& enabled, const QString& database, const QString& dataFolder);

// From the settings file.
HistorySettings ReadHistorySettings();
