/*
 * Every CommApi call goes straight to the wrapped device with the same arguments, and the device's
 * result comes back unchanged, so a subclass that overrides one call keeps all the others working.
 * An override can change or note the call and then call the base version to reach the device, as
 * LoopbackPlug does for the RTS line and modem status. The forwarder itself keeps no state beyond
 * the device reference.
 */
#pragma once

#include "platform/CommApi.h"

// Communications calls that go to the device underneath: the base of the
// test decorators, which override only what they change or watch.
class ForwardingCommApi : public CommApi {
public:
    // Only a reference is kept, so the device must outlive this object and any decorator built on
    // it.
    explicit ForwardingCommApi(CommApi& device) : device_(device) {}

    CommHandle CreateFile(const QString& name) override { return device_.CreateFile(name); }
    bool IsCharacterDevice(CommHandle h) override { return device_.IsCharacterDevice(h); }
    bool CloseHandle(CommHandle h) override { return device_.CloseHandle(h); }
    bool SetupComm(CommHandle h, std::uint32_t in, std::uint32_t out) override { return device_.SetupComm(h, in, out); }
    bool GetCommState(CommHandle h, DCB& dcb) override { return device_.GetCommState(h, dcb); }
    bool SetCommState(CommHandle h, const DCB& dcb) override { return device_.SetCommState(h, dcb); }
    bool SetCommTimeouts(CommHandle h, const COMMTIMEOUTS& t) override { return device_.SetCommTimeouts(h, t); }
    bool SetCommMask(CommHandle h, std::uint32_t mask) override { return device_.SetCommMask(h, mask); }
    bool WaitCommEvent(CommHandle h, std::uint32_t& events) override { return device_.WaitCommEvent(h, events); }
    void CancelCommWait(CommHandle h) override { device_.CancelCommWait(h); }
    // buffer and done pass through untouched: how many bytes moved is set only by the device.
    bool ReadFile(CommHandle h, void* buffer, std::uint32_t count, std::uint32_t& done) override {
        return device_.ReadFile(h, buffer, count, done);
    }
    bool WriteFile(CommHandle h, const void* buffer, std::uint32_t count, std::uint32_t& done) override {
        return device_.WriteFile(h, buffer, count, done);
    }
    bool GetOverlappedResult(CommHandle h, CommTransfer t, std::uint32_t& done, bool wait) override {
        return device_.GetOverlappedResult(h, t, done, wait);
    }
    bool ClearCommError(CommHandle h, std::uint32_t& errors, COMSTAT& stat) override {
        return device_.ClearCommError(h, errors, stat);
    }
    bool PurgeComm(CommHandle h, std::uint32_t flags) override { return device_.PurgeComm(h, flags); }
    bool EscapeCommFunction(CommHandle h, std::uint32_t function) override {
        return device_.EscapeCommFunction(h, function);
    }
    bool GetCommModemStatus(CommHandle h, std::uint32_t& status) override {
        return device_.GetCommModemStatus(h, status);
    }
    // The code reported is the device's, so an override that returns false without calling the
    // device leaves the device's previous error code in place.
    std::uint32_t GetLastError() override { return device_.GetLastError(); }

private:
    CommApi& device_;
};
