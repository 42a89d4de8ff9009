#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Calls another thread hands to the user-interface thread without waiting for
// them. They run in the order they were handed over, on the thread this object
// lives on; the ones still waiting when it goes are dropped.
//
// The calls cross under a lock of ours, not inside Qt's queue, where the
// thread sanitizer could not follow them: Qt only carries the wake-up.
class PostedCalls final : public QObject {
    Q_OBJECT

public:
    explicit PostedCalls(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void Post(std::function<void()> call);

    // This object's thread: runs the calls handed over so far.
    Q_INVOKABLE void RunPosted();

private:
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};
