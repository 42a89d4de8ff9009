#include "output/BatchExport.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/TableRendering.h"
#include "output/CompactionProtocol.h"
#include "output/MeasurementReport.h"
#include "platform/RegularFile.h"
#include "report/ReportExport.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

// What both exports share: the format from OUT's name, the archive read as
// Open reads it, the report prepared from it and exported.
int Export(const QString& out, const QString& archive, bool english, bool force, QTextStream& err,
           const std::function<PreparedReport(const TArchive&)>& prepare) {
    const auto fail = [&](const QString& message) {
        err << message << '\n';
        err.flush();
        return 1;
    };
    const ExportFormat* format = ExportFormatFor(out);
    if (!format)
        return fail(english ? QStringLiteral("The format of %1 is unknown.").arg(out)
                            : QStringLiteral("Формат файла %1 неизвестен.").arg(out));

    // The program's own archive stays untouched; this one lives for the call.
    auto records = std::make_unique<TArchive>();
    records->Count = 0;
    QFile file;
    if (!OpenRegularFileToRead(file, archive))
        return fail(english ? QStringLiteral("Cannot read the file %1.").arg(archive)
                            : QStringLiteral("Не удаётся прочитать файл %1.").arg(archive));
    QBuffer head;
    head.setData(file.read(static_cast<qint64>(ArchiveCapacity) * static_cast<qint64>(sizeof(TMeasurement))));
    if (file.error() != QFileDevice::NoError)
        return fail(english ? QStringLiteral("Cannot read the file %1.").arg(archive)
                            : QStringLiteral("Не удаётся прочитать файл %1.").arg(archive));
    if (!force && !LooksLikeArchive(head.data(), file.size()))
        return fail(english ? QStringLiteral("The file %1 does not look like a meter archive (--force takes it all the same).")
                                  .arg(archive)
                            : QStringLiteral("Файл %1 не похож на архив плотномера (--force возьмёт его всё равно).")
                                  .arg(archive));
    head.open(QIODevice::ReadOnly);
    ReadArchiveRecords(head, *records, [](int) {});
    if (records->Count == 0)
        return fail(english ? QStringLiteral("The file %1 holds no measurements.").arg(archive)
                            : QStringLiteral("В файле %1 нет измерений.").arg(archive));

    const ExportResult result = ExportReport(*format, prepare(*records), out);
    if (!result.Ok())
        return fail(ExportErrorText(result, out, english));
    return 0;
}

}  // namespace

int RunBatchExport(const QString& out, const QString& archive, bool english, bool force, QTextStream& err) {
    return Export(out, archive, english, force, err, [&](const TArchive& records) {
        return PrepareMeasurementReport(RenderedRows(records), english ? 1 : 0);
    });
}

int RunBatchProtocol(const QString& out, const QString& archive, const QString& settingsFile, bool named,
                     bool english, bool force, QTextStream& err) {
    QFile settings;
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
        input.printedAt = QDateTime::currentDateTime();
        return PrepareCompactionProtocol(input);
    });
}
