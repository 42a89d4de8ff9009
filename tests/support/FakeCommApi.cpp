/*
 * Emulates a serial device behind the CommApi calls, with all shared state guarded by one mutex so
 * a test thread and the component's event thread can both call in. Each operation logs its name,
 * rejects unopened handles and consumes any scripted failure through Enter, then acts on the input
 * queue, the sent bytes, the modem lines or the event bits. Bytes from ReceiveAfter wait in a
 * time-ordered multimap until Arrive moves the due ones into the input queue, which happens lazily
 * inside reads, ClearCommError, PurgeComm and WaitCommEvent. WaitCommEvent sleeps on a condition
 * variable that ReceiveAfter, RaiseEvents and CancelCommWait notify. While a PendingTransfer is
 * queued, a read or write returns ERROR_IO_PENDING and moves data only when GetOverlappedResult
 * completes it.
 */
#include "support/FakeCommApi.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;

// As the real calls keep it: one last error per calling thread.
thread_local std::uint32_t lastError = 0;

}  // namespace

void FakeCommApi::AddDevice(const QString& name, bool characterDevice) {
    std::lock_guard<std::mutex> hold(lock_);
    // operator[] creates the entry, so calling this again for a known name only changes its
    // character-device flag and leaves its open state alone.
    devices_[name].characterDevice = characterDevice;
}

void FakeCommApi::Fail(const std::string& call, std::uint32_t error, int times) {
    std::lock_guard<std::mutex> hold(lock_);
    // A later Fail for the same call replaces the remaining count instead of adding to it; times 0
    // turns the failure off.
    failures_[call] = {error, times};
}

// Scripts queue per direction in order; each ReadFile or WriteFile that starts takes the front
// one.
void FakeCommApi::Pend(CommTransfer transfer, PendingTransfer pending) {
    std::lock_guard<std::mutex> hold(lock_);
    (transfer == CommTransfer::Read ? pendingReads_ : pendingWrites_).push_back(pending);
}

void FakeCommApi::Receive(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void FakeCommApi::ReceiveAfter(std::chrono::milliseconds delay, const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A multimap keeps two arrivals due at the same instant, and its ordering by due time lets
        // Arrive and WaitCommEvent look only at the first entry.
        scheduled_.emplace(std::chrono::steady_clock::now() + delay, bytes);
    }
    // A pending event wait now has an arrival to wake for.
    wake_.notify_all();
}

// Callers must already hold lock_; every caller in this file does.
void FakeCommApi::Arrive() {
    const auto now = std::chrono::steady_clock::now();
    // With bytes due at +10 ms and +50 ms, a call at +20 ms moves only the first batch.
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        const auto& bytes = scheduled_.begin()->second;
        input_.insert(input_.end(), bytes.begin(), bytes.end());
        scheduled_.erase(scheduled_.begin());
    }
}

std::vector<std::uint8_t> FakeCommApi::Sent() const {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
}

void FakeCommApi::SetOutputQueue(std::uint32_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    outputQueue_ = bytes;
}

void FakeCommApi::SetHolds(const COMSTAT& holds) {
    std::lock_guard<std::mutex> hold(lock_);
    holds_ = holds;
}

void FakeCommApi::SetErrors(std::uint32_t errors) {
    std::lock_guard<std::mutex> hold(lock_);
    errors_ = errors;
}

void FakeCommApi::SetInputLines(bool cts, bool dsr, bool ring, bool rlsd) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.cts = cts;
    lines_.dsr = dsr;
    lines_.ring = ring;
    lines_.rlsd = rlsd;
    // Runs after the inputs are set, so with the loop-back on, the cts argument is overwritten by
    // the current RTS.
    ApplyWiring();
}

void FakeCommApi::LoopRtsToCts(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    rtsToCts_ = on;
    ApplyWiring();
}

FakeCommApi::Lines FakeCommApi::ModemLines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

void FakeCommApi::RaiseEvents(std::uint32_t events) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Bits accumulate until a wait takes them, so two raises before one wait arrive together
        // as a single OR of both.
        raisedEvents_ |= events;
    }
    wake_.notify_all();
}

std::vector<std::string> FakeCommApi::Calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void FakeCommApi::ClearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
}

DCB FakeCommApi::LastDcb() const {
    std::lock_guard<std::mutex> hold(lock_);
    return dcb_;
}

COMMTIMEOUTS FakeCommApi::LastTimeouts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return timeouts_;
}

std::vector<std::uint32_t> FakeCommApi::Masks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return masks_;
}

std::vector<std::uint32_t> FakeCommApi::Purges() const {
    std::lock_guard<std::mutex> hold(lock_);
    return purges_;
}

std::vector<std::uint32_t> FakeCommApi::Escapes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return escapes_;
}

std::pair<std::uint32_t, std::uint32_t> FakeCommApi::QueueSizes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queueSizes_;
}

int FakeCommApi::OpenHandles() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(handles_.size());
}

bool FakeCommApi::Waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
}

void FakeCommApi::SetError(std::uint32_t error) {
    // lastError is thread_local, so an error set on the event thread never shows up in the test
    // thread's GetLastError.
    lastError = error;
}

// Runs under lock_. With times 2, the first two calls fail and the third goes through; the spent
// entry stays with count 0.
bool FakeCommApi::Failing(const char* call) {
    const auto failure = failures_.find(call);
    if (failure == failures_.end() || failure->second.second == 0)
        return false;
    --failure->second.second;
    SetError(failure->second.first);
    return true;
}

// The call is logged even when it fails, and the handle is checked first, so calls on a closed
// handle do not use up a scripted failure.
bool FakeCommApi::Enter(const char* call, CommHandle handle) {
    calls_.push_back(call);
    if (!handles_.contains(handle)) {
        SetError(ERROR_INVALID_HANDLE);
        return false;
    }
    return !Failing(call);
}

// Only CTS is wired; DTR drives no input line.
void FakeCommApi::ApplyWiring() {
    if (rtsToCts_)
        lines_.cts = lines_.rts;
}

// With count 4 and 10 bytes queued, 4 are copied and 6 remain for the next read.
std::uint32_t FakeCommApi::TakeInput(void* buffer, std::uint32_t count) {
    Arrive();
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, input_.size()));
    std::copy_n(input_.begin(), n, static_cast<std::uint8_t*>(buffer));
    input_.erase(input_.begin(), input_.begin() + n);
    return n;
}

CommHandle FakeCommApi::CreateFile(const QString& name) {
    std::lock_guard<std::mutex> hold(lock_);
    // Logged here rather than through Enter because there is no handle yet; a scripted failure
    // wins over the device lookup.
    calls_.push_back("CreateFile");
    if (Failing("CreateFile"))
        return InvalidCommHandle;
    const auto device = devices_.find(name);
    if (device == devices_.end()) {
        SetError(ERROR_FILE_NOT_FOUND);
        return InvalidCommHandle;
    }
    if (device->second.open) {
        // A second open of the same name is refused until CloseHandle clears the flag.
        SetError(ERROR_ACCESS_DENIED);
        return InvalidCommHandle;
    }
    device->second.open = true;
    // Handles start at 100 and are never reused, so a stale handle stays invalid after close.
    const CommHandle handle = nextHandle_++;
    handles_[handle] = name;
    // A cancel or event left over from an earlier handle must not end the first wait on the new
    // one.
    cancelled_ = false;
    raisedEvents_ = 0;
    return handle;
}

bool FakeCommApi::IsCharacterDevice(CommHandle handle) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("IsCharacterDevice", handle))
        return false;
    return devices_[handles_[handle]].characterDevice;
}

bool FakeCommApi::CloseHandle(CommHandle handle) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("CloseHandle", handle))
        return false;
    // Frees the device so CreateFile can open it again.
    devices_[handles_[handle]].open = false;
    handles_.erase(handle);
    return true;
}

bool FakeCommApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("SetupComm", handle))
        return false;
    queueSizes_ = {inQueue, outQueue};
    return true;
}

bool FakeCommApi::GetCommState(CommHandle handle, DCB& dcb) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("GetCommState", handle))
        return false;
    // Until SetCommState is called, the test's driverDcb is what the component reads back.
    dcb = dcbSet_ ? dcb_ : driverDcb;
    return true;
}

bool FakeCommApi::SetCommState(CommHandle handle, const DCB& dcb) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("SetCommState", handle))
        return false;
    dcb_ = dcb;
    dcbSet_ = true;
    return true;
}

bool FakeCommApi::SetCommTimeouts(CommHandle handle, const COMMTIMEOUTS& timeouts) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("SetCommTimeouts", handle))
        return false;
    timeouts_ = timeouts;
    return true;
}

bool FakeCommApi::SetCommMask(CommHandle handle, std::uint32_t mask) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("SetCommMask", handle))
        return false;
    masks_.push_back(mask);
    return true;
}

bool FakeCommApi::WaitCommEvent(CommHandle handle, std::uint32_t& events) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!Enter("WaitCommEvent", handle))
        return false;
    // Lets Waiting() report that the event thread is blocked, so a test can act only once it is.
    waiting_ = true;
    // Bytes scheduled to arrive come as a device's do: when they are due,
    // with EV_RXCHAR when the mask asks for it.
    const auto arrivalRaised = [this] {
        if (scheduled_.empty() || scheduled_.begin()->first > std::chrono::steady_clock::now())
            return false;
        Arrive();
        if (!masks_.empty() && (masks_.back() & EV_RXCHAR))
            raisedEvents_ |= EV_RXCHAR;
        return raisedEvents_ != 0;
    };
    // The conditions are re-checked after every wake, since a notify may come for another reason
    // or spuriously.
    while (!cancelled_ && raisedEvents_ == 0 && !arrivalRaised()) {
        // With nothing scheduled it waits for a notify only; otherwise it sleeps until the
        // earliest due time.
        if (scheduled_.empty())
            wake_.wait(hold);
        else  // by the system clock, which the thread sanitizer follows
            wake_.wait_until(hold, std::chrono::system_clock::now() +
                                       (scheduled_.begin()->first - std::chrono::steady_clock::now()));
    }
    waiting_ = false;
    // cancelled_ stays set, so later waits on the same handle fail at once until a new CreateFile
    // clears it.
    if (cancelled_) {
        SetError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Each raised bit is handed to exactly one wait and then cleared.
    events = std::exchange(raisedEvents_, 0);
    return true;
}

void FakeCommApi::CancelCommWait(CommHandle handle) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("CancelCommWait");
        // Only an open handle sets the cancel; the notify comes after the lock is released.
        if (handles_.contains(handle))
            cancelled_ = true;
    }
    wake_.notify_all();
}

bool FakeCommApi::ReadFile(CommHandle handle, void* buffer, std::uint32_t count, std::uint32_t& done) {
    std::lock_guard<std::mutex> hold(lock_);
    // done is zeroed first so a failing call reports 0 bytes.
    done = 0;
    if (!Enter("ReadFile", handle))
        return false;
    if (!pendingReads_.empty()) {
        // Only the caller's buffer pointer is kept; bytes are copied at completion, so that buffer
        // must stay valid until GetOverlappedResult.
        read_ = Transfer{true, pendingReads_.front(), {}, buffer, count};
        pendingReads_.pop_front();
        SetError(ERROR_IO_PENDING);
        return false;
    }
    done = TakeInput(buffer, count);
    return true;
}

bool FakeCommApi::Write(CommHandle handle, const void* buffer, std::uint32_t count, std::uint32_t& done) {
    std::lock_guard<std::mutex> hold(lock_);
    done = 0;
    if (!Enter("WriteFile", handle))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (!pendingWrites_.empty()) {
        // A pending write copies its bytes now, and they reach sent_ only when the transfer
        // completes.
        write_ = Transfer{true, pendingWrites_.front(), {bytes, bytes + count}, nullptr, count};
        pendingWrites_.pop_front();
        SetError(ERROR_IO_PENDING);
        return false;
    }
    sent_.insert(sent_.end(), bytes, bytes + count);
    done = count;
    return true;
}

bool FakeCommApi::WriteFile(CommHandle handle, const void* buffer, std::uint32_t count, std::uint32_t& done) {
    // onWrite runs after Write has released lock_, so the callback may call Receive or other
    // locking methods without deadlock; pending writes do not trigger it.
    const bool written = Write(handle, buffer, count, done);
    if (written && onWrite) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        onWrite(std::vector<std::uint8_t>(bytes, bytes + count));
    }
    return written;
}

bool FakeCommApi::GetOverlappedResult(CommHandle handle, CommTransfer transfer, std::uint32_t& done, bool wait) {
    std::lock_guard<std::mutex> hold(lock_);
    done = 0;
    // The wait flag only changes the logged name; this call never blocks.
    if (!Enter(wait ? "GetOverlappedResult(wait)" : "GetOverlappedResult", handle))
        return false;
    Transfer& t = transfer == CommTransfer::Read ? read_ : write_;
    if (!t.pending) {
        SetError(ERROR_INVALID_HANDLE);
        return false;
    }
    // With incompletePolls 2, two calls answer ERROR_IO_INCOMPLETE and the third completes.
    if (t.script.incompletePolls > 0) {
        --t.script.incompletePolls;
        SetError(ERROR_IO_INCOMPLETE);
        return false;
    }
    t.pending = false;
    if (transfer == CommTransfer::Read) {
        // Input is taken at completion, so bytes received after the read started are included.
        done = TakeInput(t.buffer, t.count);
    } else {
        sent_.insert(sent_.end(), t.bytes.begin(), t.bytes.end());
        done = t.count;
    }
    // A scripted error still moves the data and sets done before the call reports failure.
    if (t.script.error != 0) {
        SetError(t.script.error);
        return false;
    }
    return true;
}

bool FakeCommApi::ClearCommError(CommHandle handle, std::uint32_t& errors, COMSTAT& stat) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("ClearCommError", handle))
        return false;
    // Each error mask is reported once and then cleared.
    errors = std::exchange(errors_, 0);
    Arrive();
    stat = holds_;
    // The queue count includes due scheduled bytes because Arrive ran first; the other COMSTAT
    // fields come from SetHolds.
    stat.cbInQue = static_cast<std::uint32_t>(input_.size());
    stat.cbOutQue = outputQueue_;
    return true;
}

bool FakeCommApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("PurgeComm", handle))
        return false;
    purges_.push_back(flags);
    Arrive();
    // Due scheduled bytes were moved in just before, so they are dropped too; bytes not yet due
    // survive the purge.
    if (flags & PURGE_RXCLEAR)
        input_.clear();
    if (flags & PURGE_TXCLEAR)
        outputQueue_ = 0;
    return true;
}

bool FakeCommApi::EscapeCommFunction(CommHandle handle, std::uint32_t function) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("EscapeCommFunction", handle))
        return false;
    escapes_.push_back(function);
    // Other functions are logged but change no line.
    switch (function) {
    case SETRTS: lines_.rts = true; break;
    case CLRRTS: lines_.rts = false; break;
    case SETDTR: lines_.dtr = true; break;
    case CLRDTR: lines_.dtr = false; break;
    default: break;
    }
    // Lets CTS follow a new RTS when the loop-back is on.
    ApplyWiring();
    return true;
}

bool FakeCommApi::GetCommModemStatus(CommHandle handle, std::uint32_t& status) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Enter("GetCommModemStatus", handle))
        return false;
    // Only the four input lines are reported; RTS and DTR are not.
    status = (lines_.cts ? MS_CTS_ON : 0) | (lines_.dsr ? MS_DSR_ON : 0) | (lines_.ring ? MS_RING_ON : 0) |
             (lines_.rlsd ? MS_RLSD_ON : 0);
    return true;
}

std::uint32_t FakeCommApi::GetLastError() {
    // Reads the calling thread's own last error.
    return lastError;
}
