/*
 * Runs the window-free exports behind the command line: each reads an archive file into a fresh
 * archive object, checks it, and writes OUT. The two report exports share Export, which picks the
 * format from OUT's extension, reads the archive and hands it to a report-preparing callback. The
 * data export skips the report path and writes the records straight to a data file. Every failure
 * becomes one line on err and exit code 1; success returns 0.
 */
#include "output/BatchExport.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/TableRendering.h"
#include "output/CompactionProtocol.h"
#include "output/DataFile.h"
#include "output/MeasurementReport.h"
#include "platform/RegularFile.h"
#include "report/ReportExport.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

// The archive file read as Open reads it; nothing, with the message, when
// it cannot be read, does not look like an archive (unless forced) or holds
// no measurement.
std::unique_ptr<TArchive> ReadForExport(const QString& archive, bool english, bool force, QString& failure) {
    // The program's own archive stays untouched; this one lives for the call.
    auto records = std::make_unique<TArchive>();
    // Count starts at 0, so a read that adds nothing is caught below as a file without
    // measurements.
    records->Count = 0;
    QFile file;
    const QString unreadable = english ? QStringLiteral("Cannot read the file %1.").arg(archive)
                                       : QStringLiteral("Не удаётся прочитать файл %1.").arg(archive);
    if (!OpenRegularFileToRead(file, archive)) {
        failure = unreadable;
        return nullptr;
    }
    QBuffer head;
    // Both factors are widened to qint64 before multiplying, so the byte limit is computed in 64
    // bits; at most ArchiveCapacity records' worth of bytes is read, and anything beyond that is
    // not taken.
    head.setData(file.read(static_cast<qint64>(ArchiveCapacity) * static_cast<qint64>(sizeof(TMeasurement))));
    // A read error after a successful open gets the same "cannot read" message as a failed open.
    if (file.error() != QFileDevice::NoError) {
        failure = unreadable;
        return nullptr;
    }
    // The check sees the bytes read and the whole file's size; force skips it entirely.
    if (!force && !LooksLikeArchive(head.data(), file.size())) {
        failure = english ? QStringLiteral("The file %1 does not look like a meter archive (--force takes it all the same).")
                                .arg(archive)
                          : QStringLiteral("Файл %1 не похож на архив плотномера (--force возьмёт его всё равно).")
                                .arg(archive);
        return nullptr;
    }
    head.open(QIODevice::ReadOnly);
    // The progress callback does nothing, since there is no window to show progress in.
    ReadArchiveRecords(head, *records, [](int) {});
    if (records->Count == 0) {
        failure = english ? QStringLiteral("The file %1 holds no measurements.").arg(archive)
                          : QStringLiteral("В файле %1 нет измерений.").arg(archive);
        return nullptr;
    }
    return records;
}

// Flushes so the line has reached err before the exit code goes back to the caller.
int Fail(QTextStream& err, const QString& message) {
    err << message << '\n';
    err.flush();
    return 1;
}

// What both report exports share: the format from OUT's name, the archive
// read, the report prepared from it and exported.
int Export(const QString& out, const QString& archive, bool english, bool force, QTextStream& err,
           const std::function<PreparedReport(const TArchive&)>& prepare) {
    // The format is settled before the archive is touched, so an unknown extension fails without
    // reading the archive at all.
    const ExportFormat* format = ExportFormatFor(out);
    if (!format)
        return Fail(err, english ? QStringLiteral("The format of %1 is unknown.").arg(out)
                                 : QStringLiteral("Формат файла %1 неизвестен.").arg(out));
    QString failure;
    const std::unique_ptr<TArchive> records = ReadForExport(archive, english, force, failure);
    if (!records)
        return Fail(err, failure);
    // The records passed to prepare live until this function returns, which covers the whole
    // export.
    const ExportResult result = ExportReport(*format, prepare(*records), out);
    if (!result.Ok())
        return Fail(err, ExportErrorText(result, out, english));
    return 0;
}

}  // namespace

int RunBatchExport(const QString& out, const QString& archive, bool english, bool force, QTextStream& err) {
    return Export(out, archive, english, force, err, [&](const TArchive& records) {
        // The report's language is passed as an index: 1 for English, 0 for Russian.
        return PrepareMeasurementReport(RenderedRows(records), english ? 1 : 0);
    });
}

int RunBatchProtocol(const QString& out, const QString& archive, const QString& settingsFile, bool named,
                     bool english, bool force, QTextStream& err) {
    QFile settings;
    // The QFile is opened only to prove the file is readable. A file the user named must be
    // readable. The program's own default file is checked only if it exists, so a missing default
    // is skipped and the materials are read from that path as they are.
    if ((named || QFile::exists(settingsFile)) && !OpenRegularFileToRead(settings, settingsFile)) {
        err << (english ? QStringLiteral("Cannot read the settings file %1.").arg(settingsFile)
                        : QStringLiteral("Не удаётся прочитать файл настроек %1.").arg(settingsFile))
            << '\n';
        err.flush();
        return 1;
    }
    return Export(out, archive, english, force, err, [&](const TArchive& records) {
        ProtocolInput input;
        input.archive = &records;
        // As the table shows them: the newest first.
        for (int i = ValidCount(records) - 1; i >= 0; --i)
            input.records.push_back(i);
        input.materials = ReadMaterialTableFrom(settingsFile);
        input.details = ReadProtocolDetailsFrom(settingsFile);
        input.withPwl = true;
        // The protocol is stamped with the moment of export, not a time taken from the archive.
        input.printedAt = QDateTime::currentDateTime();
        return PrepareCompactionProtocol(input);
    });
}

int RunBatchData(const QString& out, const QString& archive, QChar decimal, bool english, bool force,
                 QTextStream& err) {
    QString failure;
    const std::unique_ptr<TArchive> records = ReadForExport(archive, english, force, failure);
    if (!records)
        return Fail(err, failure);
    // As the table shows them: the newest first.
    std::vector<int> order;
    // The same newest-first order as the protocol, so the data rows match the table.
    for (int i = ValidCount(*records) - 1; i >= 0; --i)
        order.push_back(i);
    // WriteDataFile returns an empty string on success; otherwise it returns the message that
    // becomes the failure line.
    if (const QString written = WriteDataFile(out, DataRecordsOf(*records, order), decimal, english); !written.isEmpty())
        return Fail(err, written);
    return 0;
}
