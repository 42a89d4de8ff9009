#include "history/HistoryWriter.h"

#include <QMetaObject>

#include <memory>
#include <utility>

HistoryWriter::HistoryWriter(const QString& path, Told told, QObject* parent)
    : QObject(parent), told_(std::move(told)), thread_([this, path] { Run(path); }) {}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWriter::Store(const ReadoutResult& result) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_.push_back(result);
    }
    wake_.notify_one();
}

void HistoryWriter::Run(const QString& path) {
    // Opened here, at the first read-out: a database connection belongs to
    // the thread that made it, and a program that reads nothing leaves no
    // journal behind. A journal that could not be opened (locked, a server
    // out of reach) is tried again at the next read-out.
    std::unique_ptr<HistoryDatabase> journal;
    for (;;) {
        ReadoutResult result;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;  // closing, and everything handed over is stored
            result = std::move(waiting_.front());
            waiting_.pop_front();
        }
        if (!journal || !journal->IsOpen())
            journal = std::make_unique<HistoryDatabase>(path);
        const HistoryDatabase::Stored stored = journal->Store(result);
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_.push_back(stored);
        }
        QMetaObject::invokeMethod(this, "TellStored", Qt::QueuedConnection);
    }
}

void HistoryWriter::TellStored() {
    for (;;) {
        HistoryDatabase::Stored stored;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (done_.empty())
                return;
            stored = std::move(done_.front());
            done_.pop_front();
        }
        if (told_)
            told_(stored);
    }
}
