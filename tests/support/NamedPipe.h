#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe (FIFO) where a file is expected, removed again at the end. With
// a silent writer the test itself holds its writing end open and never writes:
// a reader then opens it at once and waits in read() for ever. Without one, a
// plain open for reading waits for a writer.
class NamedPipe {
public:
    explicit NamedPipe(const QString& path, bool silentWriter = false) : path_(path) {
        made_ = ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        // O_RDWR opens a pipe on Linux without waiting for the other end.
        if (made_ && silentWriter)
            writer_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~NamedPipe() {
        if (writer_ >= 0)
            ::close(writer_);
        if (made_)
            ::unlink(QFile::encodeName(path_).constData());
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool Made() const { return made_; }
    // Whether the pipe is still a pipe (nothing replaced it).
    bool StillAPipe() const {
        struct stat st {};
        return ::lstat(QFile::encodeName(path_).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QString path_;
    bool made_ = false;
    int writer_ = -1;
};
