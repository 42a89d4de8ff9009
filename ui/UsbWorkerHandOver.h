#pragma once

#include "link/UsbWorkerThread.h"

#include <functional>

class PostedCalls;
class TBMExecuteThread;

// The USB worker's thread as the worker component runs it: Terminated is the
// component's, pauses end early once it is set, and every change of the
// window is a synchronized call, which the component serves even while the
// window waits for the worker to end; the calls it does not wait for go to
// the window's queue of posted calls.
class UsbWorkerHandOver final : public UsbWorkerThread {
public:
    // Runs a hand-over on the user-interface thread; the window wraps each one.
    using Runner = std::function<void(const std::function<void()>& call)>;

    // Both outlive the hand-over.
    UsbWorkerHandOver(TBMExecuteThread& thread, Runner runner, PostedCalls& later);

    bool Terminated() const override;
    void Sleep(std::uint32_t milliseconds) override;
    void OnUiThread(const std::function<void()>& call) override;
    void OnUiThreadLater(std::function<void()> call) override;
    // A frame of a 60 Hz screen.
    std::chrono::milliseconds ProgressInterval() const override { return std::chrono::milliseconds(16); }

private:
    TBMExecuteThread& thread_;
    Runner runner_;
    PostedCalls& later_;
};
