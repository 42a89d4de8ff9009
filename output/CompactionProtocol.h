#pragma once

#include "compaction/LotStatistics.h"
#include "compaction/MaterialTable.h"
#include "compaction/ProtocolDetails.h"
#include "report/PreparedReport.h"
#include "report/ReportTemplate.h"

#include <QDateTime>
#include <QString>

#include <vector>

struct TArchive;

// "Протокол контроля уплотнения": the title block (object, layer, date of the
// test, the meter and the date of its read-out where known, the print date),
// the statistics per material with their verdicts, every record with its
// Kу and whether it meets its limits, the signature lines, and "стр. X из N"
// on every page; laid out by the report engine like the measurement report,
// and printed and exported the same ways.

const ReportTemplate& CompactionProtocolTemplate();

struct ProtocolInput {
    const TArchive* archive = nullptr;
    std::vector<int> records;  // archive indices, in the table's order
    MaterialTable materials;
    bool withPwl = false;
    ProtocolDetails details;
    QString meter;      // the meter's identification, where known
    QDateTime readAt;   // the read-out's end, where known
    QDateTime printedAt;
};

// On the template's page, or on another.
PreparedReport PrepareCompactionProtocol(const ProtocolInput& input);
PreparedReport PrepareCompactionProtocol(const ProtocolInput& input, const PageSetup& page);
