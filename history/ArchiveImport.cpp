/*
 * Turns the bytes of an archive file into a read-out for the journal: complete, with as many
 * records as it announces.
 */
#include "history/ArchiveImport.h"

#include "archive/Archive.h"

#include <QFileInfo>

#include <algorithm>

ReadoutResult ArchiveFileReadout(const QString& fileName, QByteArrayView bytes, const QDateTime& when) {
    constexpr qsizetype RecordSize = sizeof(TMeasurement);
    // A file of 5 records and half a record keeps 5 * RecordSize bytes, and a longer one keeps at
    // most ArchiveCapacity records.
    const qsizetype whole = std::min<qsizetype>(bytes.size() / RecordSize, ArchiveCapacity) * RecordSize;
    ReadoutResult readout;
    readout.link = QStringLiteral("Файл");
    readout.meter = QFileInfo(fileName).fileName();
    readout.records = bytes.first(whole).toByteArray();
    readout.announced = readout.Count();
    readout.complete = true;
    readout.started = when;
    readout.finished = when;
    return readout;
}
