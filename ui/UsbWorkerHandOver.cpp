/*
 * Adapts the worker component's thread to UsbWorkerThread. Termination and pauses go to the
 * thread, waited-for hand-overs run through Synchronize inside the runner, and the others are
 * posted to the window's queue.
 */
#include "ui/UsbWorkerHandOver.h"

#include "thread/TBMExecuteThread.h"
#include "ui/PostedCalls.h"

#include <utility>

UsbWorkerHandOver::UsbWorkerHandOver(TBMExecuteThread& thread, Runner runner, PostedCalls& later)
    : thread_(thread), runner_(std::move(runner)), later_(later) {}

bool UsbWorkerHandOver::Terminated() const {
    return thread_.Terminated();
}

void UsbWorkerHandOver::Sleep(std::uint32_t milliseconds) {
    thread_.Pause(milliseconds);
}

void UsbWorkerHandOver::OnUiThread(const std::function<void()>& call) {
    thread_.Synchronize([&](TBMThread*) { runner_(call); });
}

void UsbWorkerHandOver::OnUiThreadLater(std::function<void()> call) {
    later_.Post(std::move(call));
}
