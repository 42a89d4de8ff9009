#pragma once

#include "app/MainView.h"
#include "app/WindowPlacement.h"
#include "report/ReportPreview.h"
#include "ui/Environment.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ArchiveCommands;
class HistoryWriter;
class JournalWindow;
class StatisticsWindow;
class ChartWindow;
struct ReadoutResult;
class PostedCalls;
class ComPortOpening;
class SerialReadout;
class TComm;
class TfrmScreenshot;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class TBMExecuteThread;
class TBMThread;
class TShape;
class TStatusBar;
class TSpeedButton;
class TStringGrid;
class TStringGridView;

// The main window: tool bar, menus, the measurement table and the status bar
// with its progress bar and link indicator. Creating it runs the program's
// start-up (FormCreate); Exit and closing it end the process (AExitExecute).
class TForm1 : public QMainWindow, public MainView {
    Q_OBJECT

public:
    explicit TForm1(const Environment& environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // MainView
    void SetStatusText(const QString& text) override;
    void SetStatusAndHideProgress(const QString& text) override;
    void SetStatusPanel1Text(const QString& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override;
    void SetProgressVisible(bool visible) override;
    bool ProgressVisible() const override;
    void SetLinkColour(TColor colour) override;
    void ClearTable() override;
    void ShowArchive() override;
    void WaitPumping(std::uint32_t milliseconds) override;
    void ProcessEvents() override;
    void WaitForEvents(std::uint32_t milliseconds) override;

    TStringGrid& Grid() const;

    // Lays the controls out for the window's current size and writes the
    // table's header texts.
    void FormResize();

    // The table's keys: Alt+R or Ctrl+R reads, Ctrl+C and Ctrl+Insert copy the
    // selected rows. Returns true when the key was used up.
    bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Commands.
    void AReadExecute();
    void AAbortReadExecute();
    void AScreenshotExecute();
    void ATuneExecute();
    void ACopyAllExecute();
    void ACopyCtrlCExecute();
    void AOpenExecute();
    void ASaveExecute();
    void APrintExecute();
    void AExitExecute();
    void AHelpExecute();
    void AChmHelpExecute();
    void AAboutExecute();
    void AJournalExecute();
    void AMaterialsExecute();
    void AStatisticsExecute();
    void AChartExecute();
    void AExportDataExecute();
    void ADiagnoseExecute();
    // Asks the form of the data and the file, and writes the table's records.
    void ExportData(QWidget* owner);
    // The compaction protocol of what the statistics window covers: the
    // title block asked for, then the preview.
    void ShowCompactionProtocol();

    // Controls, named as the rest of the program knows them.
    QFrame* Bevel1 = nullptr;
    QWidget* Panel3 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel8 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* Panel6 = nullptr;
    TSpeedButton* SpeedButtonRead = nullptr;
    TSpeedButton* SpeedButtonPrint = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButtonOpen = nullptr;
    TSpeedButton* SpeedButtonSave = nullptr;
    TSpeedButton* SpeedButtonParam = nullptr;
    TSpeedButton* SpeedButtonAbout = nullptr;
    TSpeedButton* SpeedButtonExit = nullptr;
    TStringGridView* StringGrid1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QWidget* PanelShapeLink = nullptr;
    TShape* ShapeLink = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QMenu* N1 = nullptr;
    QMenu* N2 = nullptr;
    QMenu* N5 = nullptr;
    QMenu* PopupMenu1 = nullptr;

    QAction* ARead = nullptr;
    QAction* AAbortRead = nullptr;
    QAction* AScreenshot = nullptr;
    QAction* ATune = nullptr;
    QAction* ACopyAll = nullptr;
    QAction* ACopyCtrlC = nullptr;
    QAction* AOpen = nullptr;
    QAction* ASave = nullptr;
    QAction* APrint = nullptr;
    QAction* AExit = nullptr;
    QAction* AHelp = nullptr;
    QAction* AChmHelp = nullptr;
    QAction* AAbout = nullptr;
    QAction* AJournal = nullptr;
    QAction* AMaterials = nullptr;
    QAction* AStatistics = nullptr;
    QAction* AChart = nullptr;
    QAction* AExportData = nullptr;
    QAction* ADiagnose = nullptr;
    // The statistics of the table while its window is open.
    QPointer<StatisticsWindow> statisticsWindow;
    QPointer<ChartWindow> chartWindow;

    // The journal of read-outs: its panel below the window's own status bar
    // (absent while the journal is off), and its window while open.
    QLabel* JournalPanel = nullptr;
    QPointer<JournalWindow> journalWindow;

    // The USB link worker; gone once Exit has stopped it.
    TBMThread* BMThreadUSB = nullptr;
    // The COM port of the serial link.
    TComm* Comm1 = nullptr;
    // The device screen window opened last, while it is open.
    QPointer<TfrmScreenshot> frmScreenshot;
    ComPortOpening& ComPorts() { return *comPorts_; }

    // Runs call now, or, while a hand-over of the USB worker is being served
    // (the worker waits for the window meanwhile), once that has ended and
    // the worker rests: for what must not wait on the worker from inside
    // one. Dropped when an exit waits for that end too.
    void RunWhenWorkerFree(std::function<void()> call);

    // Opens an archive file as Open does with a file chosen: from the
    // command line, a drop, the recent files. True when it was opened.
    bool OpenArchiveFile(const QString& path);

    QMenu* RecentMenu = nullptr;  // Файл → "Последние файлы"

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    // The recent files' menu, built as it opens.
    void FillRecentMenu();
    void RememberFile(const QString& path);
    void InstallHelpKey();
    void FormCreate();
    void FormClose();
    // The serial port as the form holds it, with its opening and read-out.
    void CreateComm1();
    // The USB worker's handler, on the component's thread.
    void BMThreadUSBExecute(QObject* Sender, TBMExecuteThread* Thread, void*& Data);
    // Runs one of the worker's hand-overs (the worker waits meanwhile).
    void RunUsbHandOver(const std::function<void()>& call);
    // Once a hand-over has ended: the exit that came in meanwhile, or else
    // the calls that waited for its end.
    void RunAfterHandOver();
    // Shut-down of the USB link: stops the worker and waits until its thread
    // has ended and given the library back.
    void StopUsbWorker();
    QSize ScreenSize() const;
    // The window's outer bounds, frame included, as the settings keep them.
    WindowBounds FrameBounds() const;
    WindowBounds NormalFrameBounds() const;
    void SetFrameBounds(const WindowBounds& bounds);
    // The window system's frame around the inside (none before it is known).
    QMargins FrameMargins() const;
    // The minimum size, 454 x 307, is the outer one as well.
    void ApplyMinimumSize();
    // Whether the window system has told the frame around the window.
    bool FrameKnown() const;
    // Once framed: the minimum size and the bounds start-up gave, again.
    void ApplyBoundsOnceFramed();
    int ShowMessage(const QString& text, const QString& caption, unsigned type);
    // A report in the preview, its exports starting where the last one went.
    void ShowPreview(PreparedReport report, TReportPreview::Relayout relayout);
    // Every read-out, over either link, goes into the journal.
    void StartJournal();
    void KeepReadout(const ReadoutResult& result);
    // Puts records from the journal into the table, once no read-out runs.
    void OpenFromJournal(const QByteArray& records);
    bool PutOnClipboard(const QString& text);

    Environment environment_;
    std::unique_ptr<ArchiveCommands> archiveCommands_;
    QString lastExportFolder_;  // of this run's last report export
    std::optional<WindowBounds> pendingBounds_;  // to give again once the frame is known
    QMargins laidOutFrame_;                      // the frame the last layout counted
    QTimer frameWatch_;
    int frameLooks_ = 0;
    int framedLooks_ = 0;  // looks since the bounds were last given, framed
    int boundsGiven_ = 0;  // since shown
    static constexpr int FrameLook = 20;      // ms between looks for the frame
    static constexpr int FrameLooks = 250;    // then the watch ends, framed or not
    static constexpr int SettledLooks = 10;   // framed and where the bounds say
    static constexpr int MaxBoundsGiven = 5;  // a window manager that insists wins
    std::unique_ptr<ComPortOpening> comPorts_;
    std::unique_ptr<SerialReadout> serialReadout_;
    QWidget* client_ = nullptr;
    TColor linkColour_ = clBtnFace;
    // Hand-overs of the worker running now (rendering processes events, so
    // a command can run inside one), and an Exit that came in meanwhile.
    int usbHandOverDepth_ = 0;
    bool exitPending_ = false;
    std::vector<std::function<void()>> afterHandOver_;
    // What the worker hands over without waiting.
    PostedCalls* usbPosted_ = nullptr;
    // The journal's writer while it is on; the read-outs handed to it whose
    // outcome is still to come (their record counts, and whether whole).
    std::unique_ptr<HistoryWriter> history_;
    struct Kept {
        int count;
        bool complete;
    };
    std::deque<Kept> keeping_;
    // The meter and the end of the read-out the table shows, while it shows one.
    QString shownMeter_;
    QDateTime shownReadAt_;
};
