/*
 * Chooses the format by the path's extension: a case-insensitive "xlsx" builds a workbook, and
 * anything else becomes CSV. The bytes are then written to the file in one step; the function
 * returns an empty string on success or the failure in the chosen language.
 */
#include "output/DataFile.h"

#include "output/DataCsv.h"
#include "output/DataWorkbook.h"
#include "platform/WholeFileWrite.h"

#include <QBuffer>
#include <QFileInfo>

QString WriteDataFile(const QString& path, const std::vector<DataRecord>& records, QChar decimal, bool english) {
    QByteArray bytes;
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        // The workbook is built into memory first, so a failed build returns before anything is
        // written to path.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (const QString failure = WriteDataWorkbook(records, buffer); !failure.isEmpty())
            return english ? QStringLiteral("The workbook %1 cannot be made: %2.").arg(path, failure)
                           : QStringLiteral("Не удаётся составить книгу %1: %2.").arg(path, failure);
    } else {
        bytes = DataCsv(records, decimal);
    }
    // Only the Written result counts as success; any other result reports that the file cannot be
    // written.
    if (WriteWholeFile(path, bytes) != FileWriteResult::Written)
        return english ? QStringLiteral("Cannot write the file %1.").arg(path)
                       : QStringLiteral("Не удаётся записать файл %1.").arg(path);
    return {};
}
