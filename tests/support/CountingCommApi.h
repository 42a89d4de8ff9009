#pragma once

#include "support/ForwardingCommApi.h"

#include <atomic>

// Real communications calls that count the writes: each is one command frame
// of the read-out, so a test can wait until the meter has been asked so many
// times instead of for a time.
class CountingCommApi final : public ForwardingCommApi {
public:
    using ForwardingCommApi::ForwardingCommApi;

    // WriteFile calls made, whether they went through or not.
    int Attempted() const { return attempted_.load(); }

    bool WriteFile(CommHandle h, const void* buffer, std::uint32_t count, std::uint32_t& done) override {
        ++attempted_;
        return ForwardingCommApi::WriteFile(h, buffer, count, done);
    }

private:
    std::atomic<int> attempted_{0};
};
