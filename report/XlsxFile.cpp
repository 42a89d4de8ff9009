#include "report/XlsxFile.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <clocale>
#include <locale.h>

namespace {

// libxlsxwriter prints every number of the workbook (values, widths, heights,
// font sizes, margins) with printf, in the thread's LC_NUMERIC. Under a locale
// with a decimal comma, as ru_RU, which the application takes from its
// environment, the sheet would hold "2345,6" and width="8,57", a file Excel
// calls damaged. The workbook is made with the C numbers, on this thread only.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() {
        const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
        if (base == static_cast<locale_t>(nullptr))
            return;
        c_ = newlocale(LC_NUMERIC_MASK, "C", base);
        if (c_ == static_cast<locale_t>(nullptr)) {
            freelocale(base);
            return;
        }
        previous_ = uselocale(c_);
    }
    ~CNumbersOnThisThread() {
        if (c_ == static_cast<locale_t>(nullptr))
            return;
        uselocale(previous_);
        freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

    bool Active() const { return c_ != static_cast<locale_t>(nullptr); }

private:
    locale_t c_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

Workbook NewWorkbook(const QByteArray& path, QString& failure) {
    Workbook workbook(workbook_new(path.constData()));
    if (!workbook) {
        failure = QStringLiteral("the workbook cannot be started");
        return nullptr;
    }
    // libxlsxwriter would take the current time.
    lxw_doc_properties properties{};
    properties.created = 946684800;
    if (const lxw_error error = workbook_set_properties(workbook.get(), &properties)) {
        failure = XlsxFailure(QStringLiteral("the workbook's properties"), error);
        return nullptr;
    }
    return workbook;
}

QString XlsxFailure(const QString& what, lxw_error error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error)));
}

QString WriteXlsxThrough(QIODevice& out, const std::function<QString(const QByteArray& path)>& write) {
    const QTemporaryDir folder;
    if (!folder.isValid())
        return QStringLiteral("no temporary folder for the workbook: %1").arg(folder.errorString());
    const QString path = folder.filePath(QStringLiteral("workbook.xlsx"));
    {
        const CNumbersOnThisThread numbers;
        if (!numbers.Active())
            return QStringLiteral("the workbook's numbers cannot be written in the C notation");
        if (QString failure = write(QFile::encodeName(path)); !failure.isEmpty())
            return failure;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return file.errorString();
    if (out.write(bytes) != bytes.size())
        return out.errorString();
    return {};
}
