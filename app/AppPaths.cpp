/*
 * Derives every process-wide path from the executable's folder in one call. The settings file and
 * both link logs go in the writable data folder, and the help file stays beside the executable.
 */
#include "app/AppPaths.h"

#include "platform/DataFolder.h"

QString ProgramDir;
QString DataDir;
QString SettingsPath;
QString HelpFilePath;
QString LinkLogPath;
QString SerialLinkLogPath;

void SetProgramPaths(const QString& programDir) {
    ProgramDir = programDir;
    // The size check keeps a lone "/" root intact, while "/opt/vel/" becomes "/opt/vel".
    if (ProgramDir.size() > 1 && ProgramDir.endsWith(QLatin1Char('/')))
        ProgramDir.chop(1);
    DataDir = WritableDataFolder(ProgramDir);
    SettingsPath = DataDir + QStringLiteral("/Vel.ini");
    HelpFilePath = ProgramDir + QStringLiteral("/Help/Vel1help.hlp");
    LinkLogPath = DataDir + QStringLiteral("/LogUSB.log");
    SerialLinkLogPath = DataDir + QStringLiteral("/LogCOM.log");
}
