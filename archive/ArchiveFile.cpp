/*
 * Moves archives between files and memory as raw record images. Reading copies each
 * sizeof(TMeasurement) block into the next free record. The check judges a file by its size and
 * its leading records. Saving exposes the records' own bytes without copying them, and
 * WithVelExtension settles the name that is written.
 */
#include "archive/ArchiveFile.h"

#include "archive/Archive.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

void ReadArchiveRecords(QIODevice& file, TArchive& archive, const std::function<void(int count)>& afterRecord) {
    char record[sizeof(TMeasurement)];
    // The Count >= 0 test stops at once on a negative Count, which would otherwise index before
    // Records.
    while (archive.Count >= 0 && archive.Count < ArchiveCapacity) {
        // A short read, including a partial trailing record, ends the loop without storing any of
        // those bytes.
        if (file.read(record, sizeof record) != static_cast<qint64>(sizeof record))
            break;
        std::memcpy(&archive.Records[archive.Count], record, sizeof record);
        ++archive.Count;
        if (afterRecord)
            afterRecord(archive.Count);
    }
}

bool IsPossibleRecord(const TMeasurement& r) {
    return r.Month >= 1 && r.Month <= 12 && r.Day >= 1 && r.Day <= 31 && r.Hour <= 23 && r.Minute <= 59 &&
           (r.Second <= 59 || r.Second == DeletedMark) && std::isfinite(r.Density);
}

bool LooksLikeArchive(QByteArrayView firstBytes, qint64 fileSize) {
    constexpr auto size = static_cast<qint64>(sizeof(TMeasurement));
    if (fileSize % size != 0)
        return false;
    const qint64 records = std::min<qint64>(firstBytes.size() / size, ArchiveCapacity);
    qint64 impossible = 0;
    for (qint64 i = 0; i < records; ++i) {
        TMeasurement record;
        std::memcpy(&record, firstBytes.data() + i * size, sizeof record);
        if (!IsPossibleRecord(record))
            ++impossible;
    }
    // Half or fewer impossible records pass: with 4 records, 2 impossible gives 4 <= 4, which is
    // true, and 3 gives 6 > 4, which is false. With no whole record in firstBytes, records is 0
    // and any size that is a multiple passes, an empty file included.
    return impossible * 2 <= records;
}

QByteArrayView ArchiveFileImage(const TArchive& archive) {
    const int count = ValidCount(archive);
    // The view points into archive.Records, so it holds only while the archive lives and is left
    // unchanged.
    return {reinterpret_cast<const char*>(archive.Records), static_cast<qsizetype>(count * sizeof(TMeasurement))};
}

QString WithVelExtension(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot has to come after the last slash so that a dotted folder name does not count. Only
    // four characters are compared, so "a.velx" keeps its name.
    const bool hasVel = dot > slash && fileName.mid(dot, 4).compare(QLatin1String(".vel"), Qt::CaseInsensitive) == 0;
    return hasVel ? fileName : fileName + QLatin1String(".Vel");
}
