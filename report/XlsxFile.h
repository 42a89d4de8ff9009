#pragma once

#include <QByteArray>
#include <QString>

#include <xlsxwriter.h>

#include <functional>
#include <memory>

class QIODevice;

// A workbook of libxlsxwriter's into a device: the library writes only to a
// file it names itself, and prints its numbers in the thread's locale.

// A workbook given up before it is closed is freed without being written.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

// A new workbook at path with a fixed creation time (2000-01-01 UTC), so that
// the same content makes the same bytes; nothing, with the reason, when the
// library cannot start one.
Workbook NewWorkbook(const QByteArray& path, QString& failure);

// "what: the library's reason".
QString XlsxFailure(const QString& what, lxw_error error);

// Runs write with the path of a workbook file in a folder of its own, the C
// notation for numbers on this thread meanwhile, then copies the file into
// out. The failure's text, or nothing.
QString WriteXlsxThrough(QIODevice& out, const std::function<QString(const QByteArray& path)>& write);
