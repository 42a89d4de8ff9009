/*
 * Turns the stored [History] values into settings: the journal is kept unless Enabled begins with
 * N or n, and Database stays as given when it is a server address or an absolute path, becomes a
 * relative path under the data folder, or defaults to history.sqlite there when empty.
 */
#include "history/HistorySettings.h"

#include "app/AppPaths.h"
#include "app/Settings.h"

#include <QDir>

HistorySettings ParseHistorySettings(const QString& enabled, const QString& database, const QString& dataFolder) {
    HistorySettings settings;
    // An empty or blank value, as from a missing key, keeps the journal on.
    settings.enabled = !enabled.trimmed().startsWith(QLatin1Char('N'), Qt::CaseInsensitive);
    const QString named = database.trimmed();
    if (named.isEmpty())
        settings.database = dataFolder + QStringLiteral("/history.sqlite");
    else if (named.contains(QLatin1String("://")) || QDir::isAbsolutePath(named))
        settings.database = named;
    else  // beside the settings, wherever the program was started from
        settings.database = QDir(dataFolder).filePath(named);
    return settings;
}

HistorySettings ReadHistorySettings() {
    const QString section = QStringLiteral("History");
    return ParseHistorySettings(ReadSetting(section, QStringLiteral("Enabled"), QStringLiteral("Y"), 9),
                                ReadSetting(section, QStringLiteral("Database"), QString(), 1024), DataDir);
}
