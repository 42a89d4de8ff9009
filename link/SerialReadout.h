#pragma once

#include "link/ReadoutResult.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class MainView;
class MessageBoxes;
class TThreadComm;
struct TArchive;

// The Read command over the COM port: reads the meter's identification, its
// record count and then its records, one request after another, into the
// archive, and shows them.
//
// Runs on the UI thread and never blocks the window: every wait processes
// window events, so other commands run meanwhile, this one included (a
// second Read returns at once), and may close or reopen the port or change
// the archive; each step works with what it then finds. Every exchange is
// repeated until the meter answers it correctly; a port that is closed
// meanwhile ends the read-out with the port message, and Abort ends it the
// same way without one; either keeps and shows what was read. A chain of
// records that points back at its last record ends the records there. When
// nothing has been taken for a while, the status says that the meter does
// not answer and that it is being asked again, until it answers.
class SerialReadout {
public:
    // All outlive the read-out.
    SerialReadout(TThreadComm& comm, MainView& view, MessageBoxes& boxes, TArchive& archive);

    // The read-out, from the busy guard on; returns when the archive has
    // been read and shown, when the meter holds no records, or at once when
    // a read-out runs already or the port is not open (with a message).
    void Read();
    bool ReadBusy() const { return readBusy_; }
    // Told at the end of every read-out that reached the meter's count, on
    // the UI thread once the table shows it: the records it stored, complete
    // or cut short (a lost port, an abort).
    std::function<void(const ReadoutResult&)> onReadout;
    // Ends a read-out under way at its next step, as a port closed
    // meanwhile would, without the port message; nothing when none runs.
    void Abort();

    // Discards input until the line has been quiet for 6 ms.
    void PurgeInput();
    // Sends one command frame; afterwards only bytes that arrive from 5 ms
    // after it was sent count as its answer. A write that fails is told once
    // in a read-out; the exchange is repeated as for a missing answer.
    void SendCommand(std::span<const std::uint8_t> frame);

private:
    // Each phase repeats its exchange until it is answered (true) or the
    // port is gone (false, after the port message).
    bool IdentificationPhase();
    bool CountPhase(std::uint16_t& count);
    bool RecordsPhase(std::uint16_t count, int& stored);
    // Tells onReadout what this read-out stored.
    void HandOver(bool complete, int stored);

    // Processes window events until at least count bytes wait (true) or
    // limit ms have passed (false): since the start, or with
    // untilSilent, since the number waiting last changed.
    bool WaitForBytes(int count, std::uint32_t limit, bool untilSilent);
    // Shows the port message when the port is not open.
    bool PortLost();
    // Before each request: tells a long silence, and whether the read-out
    // goes on (false: aborted, or the port is gone, with its message).
    bool GoesOn();
    // A status text of the read-out, kept to come back to after a silence.
    void Status(const QString& text);
    // An answer was taken: the silence, if told, is over.
    void Progressed();
    // After long enough without an answer taken, the status says so.
    void TellSilence();
    void Warn(const QString& text);
    // The serial link log: a line, an answer's bytes, a request asked again.
    void Log(const QString& text);
    void Received(std::span<const std::uint8_t> bytes);
    void Repeat(const char* reason);

    TThreadComm& comm_;
    MainView& view_;
    MessageBoxes& boxes_;
    TArchive& archive_;
    bool readBusy_ = false;
    bool writeFailureTold_ = false;  // in this read-out
    bool abortRequested_ = false;    // in this read-out
    std::uint32_t lastProgress_ = 0;  // tick of the last answer taken
    bool silenceTold_ = false;
    QString status_;                  // the read-out's last own status text
    ReadoutResult result_;            // of this read-out, as far as it came
};
