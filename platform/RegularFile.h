#pragma once

#include <QString>

class QFile;

// Files the program reads or appends to are used only when they are regular
// files (a symbolic link to one counts). They are opened without blocking,
// checked, and then used as any file: a named pipe, a device or a folder put
// in a file's place is refused, where opening or reading it would wait for a
// writer (or reader) that may never come and freeze the program.

// Opens path for reading into file (closed first). False, with file closed,
// when it cannot be opened or is not a regular file.
bool OpenRegularFileToRead(QFile& file, const QString& path);

// Opens path for appending, creating a missing file when create is set. False
// as above.
bool OpenRegularFileToAppend(QFile& file, const QString& path, bool create);

// Whether path names something that exists and is not a regular file (after
// following symbolic links): a write must not replace it or wait on it.
bool IsSpecialFile(const QString& path);
