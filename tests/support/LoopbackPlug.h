#pragma once

#include "support/ForwardingCommApi.h"

#include <atomic>

// A meter's cable on real communications calls: everything goes to the
// device underneath, but the modem lines read as a meter wires them, CTS tied
// to RTS and DSR off. A pseudo-terminal has no modem lines of its own, so
// this lets the line test pass against the serial simulator.
class LoopbackPlug final : public ForwardingCommApi {
public:
    using ForwardingCommApi::ForwardingCommApi;

    bool EscapeCommFunction(CommHandle h, std::uint32_t function) override {
        if (function == SETRTS || function == CLRRTS)
            rts_ = function == SETRTS;
        return ForwardingCommApi::EscapeCommFunction(h, function);
    }
    bool GetCommModemStatus(CommHandle h, std::uint32_t& status) override {
        if (!ForwardingCommApi::GetCommModemStatus(h, status))
            return false;
        status = rts_ ? MS_CTS_ON : 0;
        return true;
    }

private:
    std::atomic<bool> rts_{false};
};
