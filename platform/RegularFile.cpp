#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens with O_NONBLOCK, so that a pipe without its other end neither waits
// nor succeeds halfway, and hands a regular file over to file in blocking
// mode.
bool OpenRegular(QFile& file, const QString& path, int flags, QIODevice::OpenMode mode) {
    file.close();
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    const int blocking = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || blocking < 0 ||
        ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    file.setFileName(path);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

bool OpenRegularFileToRead(QFile& file, const QString& path) {
    return OpenRegular(file, path, O_RDONLY, QIODevice::ReadOnly);
}

bool OpenRegularFileToAppend(QFile& file, const QString& path, bool create) {
    return OpenRegular(file, path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0),
                       QIODevice::WriteOnly | QIODevice::Append);
}

bool IsSpecialFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}
