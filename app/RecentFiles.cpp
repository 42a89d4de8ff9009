/*
 * Keeps the recent-file list as list transformations plus a read and a write of the [RecentFiles]
 * section. Callers change the list with WithRecentFile or WithoutRecentFile and then store it with
 * WriteRecentFiles.
 */
#include "app/RecentFiles.h"

#include "app/Settings.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("RecentFiles");

QString Key(int i) {
    return QStringLiteral("File%1").arg(i + 1);
}

}  // namespace

QStringList WithRecentFile(const QStringList& files, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent{absolute};
    // Starting with the absolute path and skipping equal entries moves a path already in the list
    // to the front instead of listing it twice; the size check stops at eight.
    for (const QString& file : files)
        if (file != absolute && recent.size() < RecentFileCount)
            recent << file;
    return recent;
}

QStringList WithoutRecentFile(const QStringList& files, const QString& path) {
    QStringList recent = files;
    // Only exact matches are removed, and path is not made absolute here.
    recent.removeAll(path);
    return recent;
}

QStringList ReadRecentFiles() {
    QStringList files;
    for (int i = 0; i < RecentFileCount; ++i)
        if (const QString file = ReadSetting(Section, Key(i), QString(), 4097); !file.isEmpty() && !files.contains(file))
            files << file;
    return files;
}

void WriteRecentFiles(const QStringList& files) {
    for (int i = 0; i < RecentFileCount; ++i)
        WriteSetting(Section, Key(i), i < files.size() ? files[i] : QString());
}
