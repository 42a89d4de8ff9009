#pragma once

#include "history/HistoryDatabase.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The journal on a thread of its own, so that storing a read-out never holds
// up the window: Store hands the read-out over and returns at once; the
// journal opens on that thread and stores the read-outs one after another,
// in the order given, and each outcome is told on the thread this object
// lives on, through its event loop.
//
// Read-outs and outcomes cross under a lock of ours, which the thread
// sanitizer can follow; Qt only carries the wake-up.
class HistoryWriter final : public QObject {
    Q_OBJECT

public:
    using Told = std::function<void(const HistoryDatabase::Stored&)>;

    HistoryWriter(const QString& path, Told told, QObject* parent = nullptr);
    // Waits for the read-outs handed over to be stored, then closes the
    // journal; outcomes not yet told by then are not told.
    ~HistoryWriter() override;

    // Any thread.
    void Store(const ReadoutResult& result);

    // This object's thread: tells the outcomes come in so far.
    Q_INVOKABLE void TellStored();

private:
    void Run(const QString& path);

    Told told_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<ReadoutResult> waiting_;
    std::deque<HistoryDatabase::Stored> done_;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once everything above is there
};
