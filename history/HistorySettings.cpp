#include "history/HistorySettings.h"

#include "app/AppPaths.h"
#include "app/Settings.h"

HistorySettings ParseHistorySettings(const QString& enabled, const QString& database, const QString& dataFolder) {
    HistorySettings settings;
    settings.enabled = !enabled.trimmed().startsWith(QLatin1Char('N'), Qt::CaseInsensitive);
    settings.database = database.trimmed().isEmpty() ? dataFolder + QStringLiteral("/history.sqlite") : database.trimmed();
    return settings;
}

HistorySettings ReadHistorySettings() {
    const QString section = QStringLiteral("History");
    return ParseHistorySettings(ReadSetting(section, QStringLiteral("Enabled"), QStringLiteral("Y"), 9),
                                ReadSetting(section, QStringLiteral("Database"), QString(), 1024), DataDir);
}
