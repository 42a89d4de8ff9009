#pragma once

#include <QString>

// What the compaction protocol's title block needs that the program cannot
// know: the object, the layer, the date of the test and the people. The
// settings file's [Protocol] remembers them for the next protocol.
struct ProtocolDetails {
    QString object;
    QString layer;
    QString testDate;
    QString technician;  // "Испытание провёл"
    QString checker;     // "Проверил"

    bool operator==(const ProtocolDetails&) const = default;
};

ProtocolDetails ReadProtocolDetails();
ProtocolDetails ReadProtocolDetailsFrom(const QString& settingsFile);
void WriteProtocolDetails(const ProtocolDetails& details);
