/*
 * Reads and writes the protocol's five text details in the settings file's [Protocol] section.
 * Keys pairs each key with its ProtocolDetails member, so reading and writing share one list and
 * one order.
 */
#include "compaction/ProtocolDetails.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "platform/Profile.h"

#include <array>
#include <utility>

namespace {

const QString Section = QStringLiteral("Protocol");

std::array<std::pair<const char*, QString ProtocolDetails::*>, 5> Keys() {
    return {{{"Object", &ProtocolDetails::object},
             {"Layer", &ProtocolDetails::layer},
             {"TestDate", &ProtocolDetails::testDate},
             {"Technician", &ProtocolDetails::technician},
             {"Checker", &ProtocolDetails::checker}}};
}

}  // namespace

ProtocolDetails ReadProtocolDetails() {
    return ReadProtocolDetailsFrom(SettingsPath);
}

ProtocolDetails ReadProtocolDetailsFrom(const QString& settingsFile) {
    ProtocolDetails details;
    for (const auto& [key, field] : Keys())
        details.*field = Profile::ReadString(settingsFile, Section, QLatin1String(key), QString(), 257);
    return details;
}

void WriteProtocolDetails(const ProtocolDetails& details) {
    for (const auto& [key, field] : Keys())
        WriteSetting(Section, QLatin1String(key), details.*field);
}
