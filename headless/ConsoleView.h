#pragma once

#include "app/MainView.h"
#include "platform/MessageBox.h"

#include <QString>

#include <cstdio>

// The read-outs' view of the program without a window: the progress goes
// to stderr (a line rewriting itself on a terminal, plain lines at every
// tenth otherwise, nothing with quiet), the status texts are kept for the
// summary, and the waits run the event loop of the process.
class ConsoleView final : public MainView {
public:
    ConsoleView(std::FILE* err, bool terminal, bool quiet, bool english);

    void SetStatusText(const QString& text) override;
    void SetStatusAndHideProgress(const QString& text) override;
    void SetStatusPanel1Text(const QString&) override {}
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override { return position_; }
    void SetProgressVisible(bool visible) override { visible_ = visible; }
    bool ProgressVisible() const override { return visible_; }
    void SetLinkColour(TColor) override {}
    void ClearTable() override {}
    void ShowArchive() override {}
    void WaitPumping(std::uint32_t milliseconds) override;
    void ProcessEvents() override;
    void WaitForEvents(std::uint32_t milliseconds) override;

    const QString& Status() const { return status_; }
    // Ends a rewritten line, before anything else is printed.
    void EndLine();

private:
    std::FILE* err_;
    bool terminal_;
    bool quiet_;
    bool english_;
    QString status_;
    int maximum_ = 0;
    int position_ = 0;
    bool visible_ = false;
    int tenth_ = 0;
    bool lineOpen_ = false;
};

// Questions without anyone to answer them: the text goes to stderr, and the
// answer is the one that gives up (Cancel, No, Abort; OK where it is all).
class ConsoleMessages final : public MessageBoxes {
public:
    ConsoleMessages(std::FILE* err, ConsoleView& view) : err_(err), view_(view) {}
    int Show(const QString& text, const QString& caption, unsigned type) override;

private:
    std::FILE* err_;
    ConsoleView& view_;
};
