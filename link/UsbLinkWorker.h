#pragma once

#include "protocol/DeviceRecord.h"
#include "protocol/UsbAnswers.h"
#include "link/ReadoutResult.h"
#include "link/UsbLinkState.h"

#include <QDateTime>

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LibUsbWin32;
class MainView;
class UsbWorkerThread;
struct TArchive;

// The USB link worker: on a thread of its own, for the rest of the run, it
// carries out what LinkState asks for through the USB layer (find the meter,
// read its identification, record count and records; read its screen image)
// and shows what it does in the status bar, the progress bar and the link
// indicator. Every change of the window is handed to the user-interface thread
// in order, and the worker waits for each, except the progress of the records:
// it is handed over without waiting, at most once a frame of the screen (the
// thread's ProgressInterval), the window showing the latest position, and any
// position not yet shown goes with the next change the worker waits for.
//
// The archive is touched only on the user-interface thread: the records are
// gathered here and put into the archive in the same hand-over that renders
// them, so a file saved, opened or printed while a read runs always sees a
// whole archive (the one before the read), never one half filled. A read that
// fails part way puts the records it got into the archive without rendering
// them, as a failed read always has.
class UsbLinkWorker {
public:
    UsbLinkWorker(LibUsbWin32& usb, UsbWorkerThread& thread, MainView& view, TArchive& archive,
                  TLinkState& linkState, TScreenBuffer& screenBuffer);

    // The whole run: 500 ms pause, the USB layer loaded (a library that can't
    // be loaded ends the worker at once, silently), then a pass every 50 ms
    // until Terminated, and the layer closed.
    void Execute();

    // One pass: acts on the current LinkState.
    void Pass();

    // The meter's identification as last read, at most 63 characters.
    const QString& DeviceIdent() const { return DeviceIdent_; }

    // Told on the user-interface thread, in the hand-over that puts a
    // read-out's records into the archive: what it stored, complete or cut
    // short (a time-out, a part that came short). Set before Execute.
    std::function<void(const ReadoutResult&)> onReadout;

private:
    enum class Outcome { Done, Failed, FormatError, Stopped };

    // Loads the USB library again when it was unloaded meanwhile.
    void LoadLibraryAgain();
    void FindMeter();
    Outcome ReadIdentification();
    Outcome ReadRecordCount();
    Outcome ReadRecords();
    Outcome ReadScreenImage();
    void Rest();
    void HandleError(Outcome outcome);

    // Transfers that keep their result in r_ and tell whether it is an error.
    bool Write(const std::uint8_t* bytes, unsigned length);
    bool Read(std::uint8_t* buffer, unsigned length);
    // A read of a part of fixed size: Failed on an error, FormatError (its
    // text shown) when fewer bytes came, since an answer cut short is no
    // answer.
    Outcome ReadWhole(std::uint8_t* buffer, unsigned length);
    // Shows the format error's text.
    Outcome FormatError();
    // Runs change on the window, on the user-interface thread, and waits;
    // a progress position not yet shown is shown first.
    void Ui(const std::function<void(MainView&)>& change);
    // Moves the progress bar to position without waiting: positions given
    // within a frame of the last one handed over, or before the window has
    // taken it, are merged.
    void ShowProgress(int position);
    // The meter's status text after the identification: DeviceIdent + "; " + text.
    QString WithIdent(const QString& text) const;
    void Store(std::uint8_t state);
    // The record in the record buffer's first bytes.
    DeviceRecord ToDeviceRecordBytes() const;
    // User-interface thread: the records gathered become the archive.
    void PutGatheredIntoArchive();
    // On the user-interface thread: onReadout, with the archive's records.
    void HandOverReadout(bool complete);

    LibUsbWin32& usb_;
    UsbWorkerThread& thread_;
    MainView& view_;
    TArchive& archive_;
    TLinkState& linkState_;
    TScreenBuffer& screenBuffer_;

    QString DeviceIdent_;
    QDateTime started_;  // of the read-out under way
    std::uint16_t N_ = 0;  // the record count, from state 2 for state 3
    int r_ = 0;            // the last transfer's result
    std::array<std::uint8_t, RecordBufferSize> recordBuffer_{};
    std::array<std::uint8_t, 64> scratch_{};
    // The records of the block being read, for the archive.
    std::vector<DeviceRecord> gathered_;

    // The latest progress position, the one the window shows, whether a call
    // that shows it is on its way and when the next may go. Shared with the
    // calls on their way to the window.
    struct LatestProgress {
        std::mutex lock;
        int position = 0;
        int shown = 0;
        bool handedOver = false;
        std::chrono::steady_clock::time_point nextHandOver{};

        // User-interface thread: shows the latest position if it is not shown.
        void Show(MainView& view);
    };
    const std::shared_ptr<LatestProgress> progress_ = std::make_shared<LatestProgress>();
};
