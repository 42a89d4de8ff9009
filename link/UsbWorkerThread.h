#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// What the USB worker needs of the thread it runs on: whether it is asked to
// end, pauses, and a way to have the window changed on the user-interface
// thread. The worker component provides the real one; tests drive the worker
// on their own thread with a fake.
class UsbWorkerThread {
public:
    // Set once the program asks the worker to end; never cleared.
    virtual bool Terminated() const = 0;
    // Pauses the worker; returns early once Terminated is set.
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Runs call on the user-interface thread and returns when it has run
    // there; the calls run in the order they are made. Runs nothing once
    // Terminated is set.
    virtual void OnUiThread(const std::function<void()>& call) = 0;
    // Hands call to the user-interface thread without waiting for it: it runs
    // there after every call handed over before it and before every call
    // handed over after it. It may still run once Terminated is set, never
    // once the window is gone.
    virtual void OnUiThreadLater(std::function<void()> call) = 0;
    // The shortest time between two progress steps handed to the window
    // without waiting: a frame of the screen for the real window, 0 where
    // every step is to be seen.
    virtual std::chrono::milliseconds ProgressInterval() const = 0;

protected:
    ~UsbWorkerThread() = default;
};
