#pragma once

#include <QString>

// Reading the meter without a window, for a lab's scripts: "vel --read usb
// OUT" or "vel --read com N OUT". The same read-outs as the window's, the
// progress on stderr, the read-out kept in the journal of read-outs as the
// window keeps it, and the archive written to OUT: a .Vel file, or the
// measurement report in the format of OUT's extension.
struct ReadRequest {
    bool usb = true;
    int comPort = 0;  // without usb: COM1 .. COM99
    QString out;
    bool quiet = false;
    bool english = false;
};

// The exit codes.
namespace ReadExit {
inline constexpr int Done = 0;       // read and written
inline constexpr int Failed = 1;     // no meter, the link failed, or OUT not written
inline constexpr int Usage = 2;
inline constexpr int CutShort = 3;   // read cut short: what was read is written and kept
}  // namespace ReadExit

// Runs the read on this thread's event loop (an application object must
// exist); the USB worker runs on a thread of its own meanwhile.
int RunHeadlessRead(const ReadRequest& request);
