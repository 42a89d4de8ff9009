#include "ui/PostedCalls.h"

#include <utility>

void PostedCalls::Post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::move(call));
    }
    // One wake-up per call: a wake-up finding the queue emptied by the one
    // before it runs nothing.
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void PostedCalls::RunPosted() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (calls_.empty())
                return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}
