#pragma once

#include "link/ReadoutResult.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// An archive file as the journal keeps it: one complete read-out of a meter
// named after the file, over the link "Файл", with the file's whole records
// up to the room an archive has (as Open would read them), at the time given
// (the file's last change).
ReadoutResult ArchiveFileReadout(const QString& fileName, QByteArrayView bytes, const QDateTime& when);
