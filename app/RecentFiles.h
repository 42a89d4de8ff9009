#pragma once

#include <QString>
#include <QStringList>

// The archives opened or saved last, newest first, for Файл → "Последние
// файлы"; kept in the settings file as [RecentFiles] File1 .. File8.

inline constexpr int RecentFileCount = 8;

// The list with path (made absolute) at its head, once, and no longer than
// RecentFileCount.
QStringList WithRecentFile(const QStringList& files, const QString& path);
// The list without path.
QStringList WithoutRecentFile(const QStringList& files, const QString& path);

QStringList ReadRecentFiles();
void WriteRecentFiles(const QStringList& files);
