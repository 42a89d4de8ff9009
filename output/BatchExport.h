#pragma once

#include <QString>

class QTextStream;

// The measurement report of an archive file written without a window, for
// labs' own scripts: the archive read as Open reads it, its rows as the
// window renders them (newest record first, no table and no event loop),
// the report laid out in the language asked for and exported through the
// same calls as from the preview.
//
// Returns the process's exit code: 0 when OUT is written; 1 when the archive
// cannot be read, does not look like an archive (unless force), or holds no
// measurement, or OUT cannot be written (one line
// on err says which and why, in English or Russian). No part of OUT is left
// behind a failure; an OUT that was there stays as it was.
int RunBatchExport(const QString& out, const QString& archive, bool english, bool force, QTextStream& err);

// The same for the compaction protocol, with the materials and the title
// block of the settings file given; 1 also when that file cannot be read, or
// is missing when the user named it (the program's own may be missing: no
// materials set yet).
int RunBatchProtocol(const QString& out, const QString& archive, const QString& settingsFile, bool named,
                     bool english, bool force, QTextStream& err);

// The records of the archive file as data (CSV or a workbook, by OUT's
// extension), newest first as the table shows them; the same exit codes.
int RunBatchData(const QString& out, const QString& archive, QChar decimal, bool english, bool force,
                 QTextStream& err);
