#include "ui/TForm1.h"

#include "app/AppPaths.h"
#include "app/ApplicationTitle.h"
#include "app/BuildDate.h"
#include "app/HelpFiles.h"
#include "app/LinkLog.h"
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "app/StartupRules.h"
#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "archive/TableRendering.h"
#include "output/ClipboardCopy.h"
#include "output/CompactionProtocol.h"
#include "output/DataFile.h"
#include "output/MeasurementReport.h"
#include "platform/ProcessExit.h"
#include "platform/Ticks.h"
#include "platform/VersionRecord.h"
#include "platform/widgets/Clipboard.h"
#include "platform/widgets/Desktop.h"
#include "platform/widgets/FrameExtents.h"
#include "platform/widgets/MessageBox.h"
#include "compaction/MaterialTable.h"
#include "compaction/ProtocolDetails.h"
#include "compaction/TableSamples.h"
#include "compaction/widgets/MaterialsDialog.h"
#include "compaction/widgets/ProtocolDetailsDialog.h"
#include "compaction/widgets/StatisticsWindow.h"
#include "charts/widgets/ChartWindow.h"
#include "history/HistorySettings.h"
#include "history/HistoryWriter.h"
#include "history/JournalStatus.h"
#include "history/widgets/JournalWindow.h"
#include "link/SerialReadout.h"
#include "report/ReportPreview.h"
#include "link/UsbLinkState.h"
#include "link/UsbLinkWorker.h"
#include "thread/TBMThread.h"
#include "transport/ComPortOpening.h"
#include "transport/LibUsbWin32.h"
#include "transport/TComm.h"
#include "ui/ArchiveCommands.h"
#include "ui/DataExportDialog.h"
#include "ui/FormLayout.h"
#include "ui/LinkDoctorDialog.h"
#include "ui/PostedCalls.h"
#include "ui/StatusBar.h"
#include "ui/StringGridView.h"
#include "ui/TAboutBox.h"
#include "ui/TApplication.h"
#include "ui/TShape.h"
#include "ui/TfrmConfig.h"
#include "ui/TfrmScreenshot.h"
#include "ui/TSpeedButton.h"
#include "ui/UsbWorkerHandOver.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <limits>
#include <utility>

namespace {

using namespace MessageBox;

constexpr int DesignWidth = 499;
constexpr int DesignHeight = 362;

// The pictures of the actions, by their place in the image list.
QIcon ImageListIcon(int index) {
    static const char* const files[12] = {
        "open", "save", nullptr, nullptr, "print", "exit", "read", "copy", "tune", nullptr, "help", "about",
    };
    const char* file = (index >= 0 && index < 12) ? files[index] : nullptr;
    return file ? QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))) : QIcon();
}

QFrame* MakeToolPanel(QWidget* toolBar, const char* name, int left, int width) {
    auto* panel = new QFrame(toolBar);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(left, 0, width, 33);
    return panel;
}

TSpeedButton* MakeToolButton(QFrame* panel, const char* name, int left, QAction* action) {
    auto* button = new TSpeedButton(action, panel);
    button->setObjectName(QLatin1String(name));
    button->move(left, 5);
    return button;
}

}  // namespace

// The pictures are compiled into this static library, whose resources are not
// registered by themselves.
static void RegisterIcons() {
    Q_INIT_RESOURCE(icons);
}

TForm1::TForm1(const Environment& environment, QWidget* parent)
    : QMainWindow(parent), environment_(environment) {
    RegisterIcons();
    setObjectName(QStringLiteral("Form1"));
    frameWatch_.setInterval(FrameLook);
    connect(&frameWatch_, &QTimer::timeout, this, [this] {
        if (++frameLooks_ > FrameLooks)
            frameWatch_.stop();
        ApplyBoundsOnceFramed();
    });
    // The window system's frame is known once the window exists, and every
    // size of this window counts the frame in.
    winId();
    SetFrameBounds({x(), y(), DesignWidth, DesignHeight});
    ApplyMinimumSize();
    setWindowIcon(QIcon(QStringLiteral(":/icons/vel.svg")));
    QFont small = font();  // the window was designed for an 8-point font
    small.setPointSize(8);
    setFont(small);
    CreateActions();
    CreateControls();
    CreateMenus();
    InstallHelpKey();
    usbPosted_ = new PostedCalls(this);
    BMThreadUSB = new TBMThread(this);
    BMThreadUSB->SetPriority(tpIdle);
    BMThreadUSB->OnExecute = [this](QObject* Sender, TBMExecuteThread* Thread, void*& Data) {
        BMThreadUSBExecute(Sender, Thread, Data);
    };
    CreateComm1();
    FormCreate();
}

namespace {

// F1 in any window of the program (the main window, the port dialog, the
// About box, the screen window, the report preview and their message boxes)
// opens the manual, as the Помощь command does: seen for the whole
// application, before the focused control or a modal window's own handling
// could swallow it.
class HelpKeyFilter final : public QObject {
public:
    HelpKeyFilter(std::function<void()> help, QObject* parent) : QObject(parent), help_(std::move(help)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        TApplication::RunGuarded(help_);
        return true;
    }

private:
    std::function<void()> help_;
};

}  // namespace

void TForm1::InstallHelpKey() {
    QCoreApplication::instance()->installEventFilter(new HelpKeyFilter([this] { AHelpExecute(); }, this));
}

void TForm1::CreateComm1() {
    Comm1 = new TComm(*environment_.commApi, this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    Comm1->SetDeviceName(QStringLiteral("Com1"));
    SetUpMeterPort(*Comm1);
    comPorts_ = std::make_unique<ComPortOpening>(*Comm1, *environment_.comPorts, *this, *environment_.messageBoxes,
                                                 *environment_.processExit);
    serialReadout_ = std::make_unique<SerialReadout>(*Comm1, *this, *environment_.messageBoxes, Archive);
    serialReadout_->onReadout = [this](const ReadoutResult& result) { KeepReadout(result); };
}

TForm1::~TForm1() {
    // Before the widgets go: a running worker's last synchronized calls may
    // still reach them while its component waits for it.
    delete BMThreadUSB;
}

void TForm1::CreateActions() {
    struct ActionInfo {
        QAction** action;
        const char* name;
        const char* caption;
        int image;
        void (TForm1::*handler)();
    };
    const ActionInfo actions[] = {
        {&ARead, "ARead", "&Считывание данных из прибора", 6, &TForm1::AReadExecute},
        {&AAbortRead, "AAbortRead", "Прервать чтение", -1, &TForm1::AAbortReadExecute},
        {&AScreenshot, "AScreenshot", "Считать вид экрана прибора", -1, &TForm1::AScreenshotExecute},
        {&ATune, "ATune", "&Параметры...", 8, &TForm1::ATuneExecute},
        {&ACopyAll, "ACopyAll", "Скопировать таблицу в буфер обмена", 7, &TForm1::ACopyAllExecute},
        {&ACopyCtrlC, "ACopyCtrlC", "Копировать", 7, &TForm1::ACopyCtrlCExecute},
        {&AOpen, "AOpen", "Открыть...", 0, &TForm1::AOpenExecute},
        {&ASave, "ASave", "Сохранить...", 1, &TForm1::ASaveExecute},
        {&APrint, "APrint", "&Печать отчета", 4, &TForm1::APrintExecute},
        {&AExit, "AExit", "&Выход", 5, &TForm1::AExitExecute},
        {&AHelp, "AHelp", "Помощь (hlp)", 10, &TForm1::AHelpExecute},
        {&AChmHelp, "AChmHelp", "Помощь (chm)", 10, &TForm1::AChmHelpExecute},
        {&AAbout, "AAbout", "&О программе", 11, &TForm1::AAboutExecute},
        {&AJournal, "AJournal", "Журнал считываний...", -1, &TForm1::AJournalExecute},
        {&AMaterials, "AMaterials", "Материалы...", -1, &TForm1::AMaterialsExecute},
        {&AStatistics, "AStatistics", "Статистика", -1, &TForm1::AStatisticsExecute},
        {&AChart, "AChart", "График", -1, &TForm1::AChartExecute},
        {&AExportData, "AExportData", "Экспорт данных...", -1, &TForm1::AExportDataExecute},
        {&ADiagnose, "ADiagnose", "Диагностика связи...", -1, &TForm1::ADiagnoseExecute},
    };
    for (const ActionInfo& s : actions) {
        auto* action = new QAction(ImageListIcon(s.image), QString::fromUtf8(s.caption), this);
        action->setObjectName(QLatin1String(s.name));
        // A command that throws is reported and ends there, short of Qt's frames.
        const auto handler = s.handler;
        connect(action, &QAction::triggered, this,
                [this, handler] { TApplication::RunGuarded([&] { (this->*handler)(); }); });
        *s.action = action;
    }
    // Whichever control has the focus: a read that does not come on is
    // stopped from anywhere in the window.
    AAbortRead->setShortcut(Qt::Key_Escape);
    AAbortRead->setShortcutContext(Qt::WindowShortcut);
    AJournal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    AStatistics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    AMaterials->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    AChart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    for (QAction* action : {AJournal, AStatistics, AMaterials, AChart})
        action->setShortcutContext(Qt::WindowShortcut);
}

void TForm1::CreateControls() {
    client_ = new QWidget(this);
    setCentralWidget(client_);
    client_->installEventFilter(this);

    Bevel1 = new QFrame(client_);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, width(), 2);

    Panel3 = new QWidget(client_);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(8, 4, 477, 33);
    Panel1 = MakeToolPanel(Panel3, "Panel1", 0, ToolPanelWidth);
    Panel2 = MakeToolPanel(Panel3, "Panel2", 33, ToolPanelWidth);
    Panel8 = MakeToolPanel(Panel3, "Panel8", 66, 93);
    Panel4 = MakeToolPanel(Panel3, "Panel4", 159, ToolPanelWidth);
    Panel5 = MakeToolPanel(Panel3, "Panel5", 288, ToolPanelWidth);
    Panel6 = MakeToolPanel(Panel3, "Panel6", 336, ToolPanelWidth);
    SpeedButtonRead = MakeToolButton(Panel1, "SpeedButtonRead", 5, ARead);
    SpeedButtonPrint = MakeToolButton(Panel2, "SpeedButtonPrint", 5, APrint);
    SpeedButton1 = MakeToolButton(Panel8, "SpeedButton1", 5, ACopyAll);
    SpeedButtonOpen = MakeToolButton(Panel8, "SpeedButtonOpen", 33, AOpen);
    SpeedButtonSave = MakeToolButton(Panel8, "SpeedButtonSave", 61, ASave);
    SpeedButtonParam = MakeToolButton(Panel4, "SpeedButtonParam", 5, ATune);
    SpeedButtonAbout = MakeToolButton(Panel5, "SpeedButtonAbout", 5, AHelp);
    SpeedButtonExit = MakeToolButton(Panel6, "SpeedButtonExit", 5, AExit);

    auto* grid = new TStringGrid(5, 3, this);
    grid->setObjectName(QStringLiteral("StringGrid1Cells"));
    StringGrid1 = new TStringGridView(*grid, client_);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, 44, 477, 292);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->installEventFilter(this);

    StatusBar1 = new TStatusBar(client_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetPanelWidth(1, 135);
    StatusBar1->SetPanelWidth(2, 20);
    StatusBar1->SetPanelText(1, QStringLiteral("Попытка соединения..."));

    // Designed outside the status bar; start-up moves them in.
    PanelShapeLink = new QWidget(client_);
    PanelShapeLink->setObjectName(QStringLiteral("PanelShapeLink"));
    PanelShapeLink->resize(12, 13);
    ShapeLink = new TShape(PanelShapeLink);
    ShapeLink->setObjectName(QStringLiteral("ShapeLink"));
    ShapeLink->setGeometry(1, 2, 10, 10);
    ProgressBar1 = new QProgressBar(client_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->resize(136, 11);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);  // Qt's bar would start at -1, below its range
    ProgressBar1->setTextVisible(false);
}

void TForm1::CreateMenus() {
    QMenuBar* bar = menuBar();
    N1 = bar->addMenu(QStringLiteral("&Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->addAction(ACopyAll);
    N1->addSeparator();
    N1->addAction(AOpen);
    N1->addAction(ASave);
    RecentMenu = N1->addMenu(QStringLiteral("Последние файлы"));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    connect(RecentMenu, &QMenu::aboutToShow, this, &TForm1::FillRecentMenu);
    FillRecentMenu();
    N1->addAction(AJournal);
    N1->addSeparator();
    N1->addAction(APrint);
    N1->addAction(AExportData);
    N1->addSeparator();
    N1->addAction(AExit);

    N2 = bar->addMenu(QStringLiteral("&Команды"));
    N2->setObjectName(QStringLiteral("N2"));
    N2->addAction(ARead);
    N2->addAction(AAbortRead);
    N2->addAction(AScreenshot);
    N2->addSeparator();
    N2->addAction(AStatistics);
    N2->addAction(AChart);
    N2->addAction(AMaterials);
    N2->addSeparator();
    N2->addAction(ATune);

    N5 = bar->addMenu(QStringLiteral("&Помощь"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->addAction(AHelp);
    N5->addAction(AChmHelp);
    N5->addAction(ADiagnose);
    N5->addSeparator();
    N5->addAction(AAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ACopyCtrlC);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
}

TStringGrid& TForm1::Grid() const {
    return StringGrid1->Grid();
}

QSize TForm1::ScreenSize() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

void TForm1::FormCreate() {
    // Numbers are formatted with "," throughout (see MeasurementTexts).
    setWindowTitle(ApplicationTitle());

    SetProgramPaths(environment_.programDir);
    archiveCommands_ = std::make_unique<ArchiveCommands>(*this, *environment_.messageBoxes, *environment_.fileDialogs,
                                                         Archive, DataDir + QLatin1Char('/'));
    archiveCommands_->onFileUsed = [this](const QString& path) { RememberFile(path); };
    // A .Vel file dropped from the file manager opens.
    setAcceptDrops(true);

    // The report's template comes from the resources; a broken one shows now,
    // not at the first Print.
    MeasurementTemplate();

    // Before anything that could use the USB link.
    LinkLog.Configure(LinkLogPath, &LinkLogSwitchFromSettings);
    StartLinkLog();
    StartSerialLinkLog();
    StartJournal();

    // The link indicator and the progress bar go into the status bar; the
    // layout places them along it.
    PanelShapeLink->setParent(StatusBar1);
    ProgressBar1->setParent(StatusBar1);
    PanelShapeLink->move(PanelShapeLink->x(), (StatusBarHeight - PanelShapeLink->height()) / 2);
    ProgressBar1->move(ProgressBar1->x(), 5);
    PanelShapeLink->show();
    ProgressBar1->show();

    WriteSetting(QStringLiteral("Config"), QStringLiteral("Uses"),
                 QString::number(NextUses(ReadSetting(QStringLiteral("Config"), QStringLiteral("Uses"),
                                                      QStringLiteral("0"), 9))));

    const QSize screen = ScreenSize();
    const WindowPlacement placement = ReadWindowPlacement(screen.width(), screen.height());
    SetFrameBounds(placement.bounds);

    const PortChoice port = ChoosePort(ReadSetting(QStringLiteral("Config"), QStringLiteral("COMPortNumber"), {}, 9));
    if (port.storeOne)
        WriteSetting(QStringLiteral("Config"), QStringLiteral("COMPortNumber"), QStringLiteral("1"));
    if (port.usb)
        BMThreadUSB->Start();
    else
        comPorts_->OpenComPort(port.comPort, false);

    FormResize();
    if (placement.maximized)
        showMaximized();
    else
        show();

    // The window opens with the two header rows and one empty data row whose
    // number cell reads 1.
    for (int row = 2; row <= 199; ++row)
        Grid().SetCells(0, row, QString::number(row - 1));
    ClearTable();

    // A connected meter is read as soon as the worker has started.
    LinkState.store(LinkStates::FindMeter, std::memory_order_release);
}

void TForm1::AExitExecute() {
    // Inside a hand-over the worker waits for this very call to return, so it
    // could never end: the exit runs as soon as the hand-over is over.
    if (usbHandOverDepth_ > 0) {
        exitPending_ = true;
        return;
    }
    StopUsbWorker();

    // The normal bounds are stored even when the window is maximized.
    const bool maximized = isMaximized();
    const WindowPlacement placement{maximized ? NormalFrameBounds() : FrameBounds(), maximized};
    if (maximized)
        showNormal();
    WriteWindowPlacement(placement);

    comPorts_->ClosePortIfOpen();
    LibUSB.CloseLibUsb();
    // The read-outs handed to the journal are stored before the process ends.
    history_.reset();
    // No question about an unsaved archive: the meter still holds it.
    environment_.processExit->Exit(0);
}

void TForm1::StopUsbWorker() {
    if (!BMThreadUSB)
        return;
    BMThreadUSB->Stop();
    // The worker releases the library as it ends. Its hand-overs are served
    // meanwhile: it may be waiting in one.
    const std::uint32_t start = Ticks::Now();
    while (BMThreadUSB->GetRuning() && LibUSB.isLibraryLoaded() && Ticks::Elapsed(start, Ticks::Now()) <= 500) {
        QCoreApplication::sendPostedEvents(BMThreadUSB, QEvent::MetaCall);
        Ticks::Sleep(1);
    }
    // Serves the last hand-overs and joins the thread: nothing the worker
    // uses may go while it runs, and the process ends next.
    delete BMThreadUSB;
    BMThreadUSB = nullptr;
}

void TForm1::BMThreadUSBExecute(QObject* /*Sender*/, TBMExecuteThread* Thread, void*& /*Data*/) {
    UsbWorkerHandOver thread(
        *Thread, [this](const std::function<void()>& call) { RunUsbHandOver(call); }, *usbPosted_);
    UsbLinkWorker worker(LibUSB, thread, *this, Archive, LinkState, ScreenBuffer);
    worker.onReadout = [this](const ReadoutResult& result) { KeepReadout(result); };
    worker.Execute();
}

void TForm1::RunUsbHandOver(const std::function<void()>& call) {
    ++usbHandOverDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{usbHandOverDepth_};
    call();
    // What waited for the worker runs once it rests: a screen request stored
    // while it still finishes a read would be replaced by its next step.
    // Resting, it hands over again every pass, so this comes round soon.
    const bool resting = LinkState.load(std::memory_order_acquire) == LinkStates::Idle;
    if (usbHandOverDepth_ == 1 && (exitPending_ || (resting && !afterHandOver_.empty())))
        QMetaObject::invokeMethod(this, [this] { RunAfterHandOver(); }, Qt::QueuedConnection);
}

void TForm1::RunAfterHandOver() {
    if (exitPending_) {
        exitPending_ = false;
        afterHandOver_.clear();  // the process ends
        TApplication::RunGuarded([this] { AExitExecute(); });
        return;
    }
    for (std::function<void()>& call : std::exchange(afterHandOver_, {}))
        RunWhenWorkerFree(std::move(call));
}

void TForm1::RunWhenWorkerFree(std::function<void()> call) {
    if (usbHandOverDepth_ > 0) {
        afterHandOver_.push_back(std::move(call));
        return;
    }
    TApplication::RunGuarded(call);
}

QMargins TForm1::FrameMargins() const {
    // The window manager's word first; Qt's frame where the window system
    // tells none, as long as it holds the window (before the window is
    // framed it may not); otherwise no frame yet.
    if (const std::optional<QMargins> extents = WindowFrameExtents(*this))
        return *extents;
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    if (frame == inside || !frame.contains(inside))
        return {};
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

bool TForm1::FrameKnown() const {
    return !FrameMargins().isNull();
}

WindowBounds TForm1::FrameBounds() const {
    const QRect frame = geometry().marginsAdded(FrameMargins());
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

// Qt keeps the normal bounds of a maximized window by its inside.
WindowBounds TForm1::NormalFrameBounds() const {
    const QRect frame = normalGeometry().marginsAdded(FrameMargins());
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void TForm1::SetFrameBounds(const WindowBounds& bounds) {
    if (FrameKnown()) {
        // The inside, placed by the frame this program knows: Qt's own idea
        // of the frame may be wrong (see WindowFrameExtents).
        setGeometry(QRect(bounds.left, bounds.top, bounds.width, bounds.height) - FrameMargins());
        return;
    }
    move(bounds.left, bounds.top);
    resize(bounds.width, bounds.height);
    // On a desktop whose window manager frames the window only once it is
    // shown, the frame's size is not known yet: the bounds are given again
    // when it is, or the stored outer size would become the inside, and the
    // window would grow and creep at every start.
    pendingBounds_ = bounds;
}

void TForm1::ApplyMinimumSize() {
    const QMargins frame = FrameMargins();
    setMinimumSize(MinFormWidth - frame.left() - frame.right(), MinFormHeight - frame.top() - frame.bottom());
}

void TForm1::ApplyBoundsOnceFramed() {
    if (!FrameKnown())
        return;
    ApplyMinimumSize();
    // The window manager may still place the window after the frame is
    // known (its own placement policy): the bounds are given again until
    // the window has stood where they say for a few looks.
    if (pendingBounds_ && !isMaximized() && !isFullScreen() && FrameBounds() != *pendingBounds_ &&
        boundsGiven_ < MaxBoundsGiven) {
        ++boundsGiven_;
        framedLooks_ = 0;
        SetFrameBounds(*pendingBounds_);  // the frame is known: the bounds stay pending
    } else if (++framedLooks_ >= SettledLooks) {
        pendingBounds_.reset();
        frameWatch_.stop();
    }
    // The layout's outer width counts the frame: laid out again once the
    // frame is known, though the inside kept its size.
    if (FrameMargins() != laidOutFrame_)
        FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window manager puts its frame around the window in its own time;
    // looked for until it is there (a desktop without one gives none, and
    // the window keeps the bounds it was given).
    ApplyMinimumSize();
    frameLooks_ = 0;
    framedLooks_ = 0;
    boundsGiven_ = 0;
    frameWatch_.start();
}

void TForm1::FormClose() {
    AExitExecute();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Inside a hand-over of the worker the exit waits for its end, as Exit
    // does; the window stays open meanwhile, so that Qt does not quit
    // before the exit has run.
    if (usbHandOverDepth_ > 0) {
        exitPending_ = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize)
        FormResize();
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (StringGrid1KeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormResize() {
    const QSize screen = ScreenSize();
    laidOutFrame_ = FrameMargins();
    const QRect frame = geometry().marginsAdded(laidOutFrame_);
    if (frame.width() > screen.width())
        resize(width() - (frame.width() - screen.width()), height());
    if (frame.height() > screen.height())
        resize(width(), height() - (frame.height() - screen.height()));

    if (!isVisible())
        layout()->activate();  // the client area's size before the first show
    const FormLayout l =
        ComputeFormLayout({width() + laidOutFrame_.left() + laidOutFrame_.right(), client_->width(), client_->height()});

    for (int i = 0; i < TStatusBar::PanelCount; ++i)
        StatusBar1->SetPanelWidth(i, l.statusPanelWidths[i]);
    StatusBar1->setGeometry(0, client_->height() - StatusBarHeight, client_->width(), StatusBarHeight);
    ProgressBar1->move(l.progressLeft, ProgressBar1->y());
    PanelShapeLink->move(l.linkPanelLeft, PanelShapeLink->y());

    for (int col = 0; col < 5; ++col)
        StringGrid1->SetColWidth(col, l.colWidths[col]);
    StringGrid1->setGeometry(l.grid.left, l.grid.top, l.grid.width, l.grid.height);
    Panel3->setGeometry(l.toolBar.left, l.toolBar.top, l.toolBar.width, l.toolBar.height);
    Panel6->move(l.panel6Left, 0);
    Panel5->move(l.panel5Left, 0);
    Bevel1->setGeometry(0, 0, client_->width(), 2);

    WriteHeaderTexts(Grid());
}

// ---- MainView ----

void TForm1::SetStatusText(const QString& text) {
    StatusBar1->SetPanelText(0, text);
}

void TForm1::SetStatusAndHideProgress(const QString& text) {
    SetStatusText(text);
    ProgressBar1->setVisible(false);
}

void TForm1::SetStatusPanel1Text(const QString& text) {
    StatusBar1->SetPanelText(1, text);
}

void TForm1::SetProgressRange(int minimum, int maximum) {
    ProgressBar1->setRange(minimum, maximum);
}

void TForm1::SetProgressPosition(int position) {
    ProgressBar1->setValue(position);
}

int TForm1::ProgressPosition() const {
    return ProgressBar1->value();
}

void TForm1::SetProgressVisible(bool visible) {
    ProgressBar1->setVisible(visible);
}

bool TForm1::ProgressVisible() const {
    return ProgressBar1->isVisibleTo(StatusBar1);
}

void TForm1::SetLinkColour(TColor colour) {
    if (linkColour_ == clRed && colour != clRed)
        Ticks::Sleep(20);
    linkColour_ = colour;
    ShapeLink->SetBrushColor(colour);
}

void TForm1::ClearTable() {
    ::ClearTable(Grid(), [this] { FormResize(); });
}

void TForm1::ShowArchive() {
    ::ShowArchive(Grid(), Archive);
}

void TForm1::WaitPumping(std::uint32_t milliseconds) {
    const std::uint32_t start = Ticks::Now();
    for (std::uint32_t passed = 0; passed < milliseconds; passed = Ticks::Elapsed(start, Ticks::Now()))
        WaitForEvents(milliseconds - passed);
}

void TForm1::ProcessEvents() {
    QCoreApplication::processEvents();
}

void TForm1::WaitForEvents(std::uint32_t milliseconds) {
    // The timer ends the sleep when nothing else does; precise, since the
    // read-out's waits are a few milliseconds long.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(static_cast<int>(std::min<std::uint32_t>(milliseconds, std::numeric_limits<int>::max())));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// ---- Archive files ----

void TForm1::AOpenExecute() {
    // A file opened: the table no longer shows the meter's read-out.
    if (archiveCommands_->Open()) {
        shownMeter_.clear();
        shownReadAt_ = {};
    }
}

void TForm1::ASaveExecute() {
    archiveCommands_->Save();
}

bool TForm1::OpenArchiveFile(const QString& path) {
    if (!archiveCommands_->OpenNamed(path))
        return false;
    shownMeter_.clear();
    shownReadAt_ = {};
    return true;
}

void TForm1::RememberFile(const QString& path) {
    WriteRecentFiles(WithRecentFile(ReadRecentFiles(), path));
}

void TForm1::FillRecentMenu() {
    RecentMenu->clear();
    const QStringList files = ReadRecentFiles();
    RecentMenu->setEnabled(!files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // "&1 Лот 12.Vel — /home/lab/archives": the name first, where the
        // eye looks, and an accelerator of its place.
        const QFileInfo info(file);
        QString shown = QStringLiteral("%1 — %2").arg(info.fileName(), info.absolutePath());
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = RecentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        action->setData(file);
        connect(action, &QAction::triggered, this, [this, file] {
            TApplication::RunGuarded([&] {
                if (!QFileInfo::exists(file)) {
                    WriteRecentFiles(WithoutRecentFile(ReadRecentFiles(), file));
                    environment_.messageBoxes->Show(
                        QStringLiteral("Файл %1 не найден. Он убран из списка последних файлов.").arg(file),
                        ApplicationTitle(), MB_OK | MB_ICONWARNING);
                    return;
                }
                OpenArchiveFile(file);
            });
        });
    }
}

namespace {

// The one local .Vel file a drag carries, or nothing.
QString DroppedArchive(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    const QString path = data->urls().front().toLocalFile();
    return QFileInfo(path).suffix().compare(QLatin1String("vel"), Qt::CaseInsensitive) == 0 ? path : QString();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedArchive(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString path = DroppedArchive(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: its questions are dialogs of their own.
    QTimer::singleShot(0, this, [this, path] { TApplication::RunGuarded([&] { OpenArchiveFile(path); }); });
}

// ---- The journal of read-outs ----

void TForm1::StartJournal() {
    const HistorySettings settings = ReadHistorySettings();
    if (!settings.enabled)
        return;
    JournalPanel = new QLabel(this);
    JournalPanel->setObjectName(QStringLiteral("JournalPanel"));
    statusBar()->addWidget(JournalPanel, 1);
    history_ = std::make_unique<HistoryWriter>(settings.database, [this](const HistoryDatabase::Stored& stored) {
        const Kept kept = keeping_.empty() ? Kept{0, false} : keeping_.front();
        if (!keeping_.empty())
            keeping_.pop_front();
        JournalPanel->setText(JournalPanelText(stored, kept.count, kept.complete));
        if (!stored.movedAside.isEmpty())
            ShowMessage(QStringLiteral("Файл журнала считываний был повреждён. Он сохранён как %1, "
                                       "начат новый журнал.")
                            .arg(stored.movedAside),
                        ApplicationTitle(), MB_ICONWARNING | MB_OK);
        if (journalWindow)
            journalWindow->Refresh();
    });
}

void TForm1::KeepReadout(const ReadoutResult& result) {
    shownMeter_ = result.meter;
    shownReadAt_ = result.finished;
    if (!history_)
        return;
    keeping_.push_back({result.Count(), result.complete});
    JournalPanel->setText(JournalStoringText());
    history_->Store(result);
}

void TForm1::AJournalExecute() {
    if (journalWindow) {
        journalWindow->raise();
        journalWindow->activateWindow();
        return;
    }
    JournalWindow::Hooks hooks;
    hooks.boxes = environment_.messageBoxes;
    hooks.openInTable = [this](const QByteArray& records) { OpenFromJournal(records); };
    journalWindow = new JournalWindow(ReadHistorySettings(), std::move(hooks), this);
    journalWindow->setAttribute(Qt::WA_DeleteOnClose);
    journalWindow->show();
}

void TForm1::OpenFromJournal(const QByteArray& records) {
    // A serial read-out fills the archive as it goes: the table waits for it.
    if (serialReadout_->ReadBusy()) {
        ShowMessage(QStringLiteral("Идёт чтение прибора. Откройте записи из журнала, когда оно закончится."),
                    ApplicationTitle(), MB_ICONINFORMATION | MB_OK);
        return;
    }
    RunWhenWorkerFree([this, records] {
        shownMeter_.clear();
        shownReadAt_ = {};
        archiveCommands_->OpenRecords(records);
    });
}

// ---- Compaction control ----

void TForm1::AMaterialsExecute() {
    MaterialsDialog dialog(ReadMaterialTable(), *environment_.messageBoxes, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WriteMaterialTable(dialog.Result());
    if (statisticsWindow)
        statisticsWindow->SetMaterials(dialog.Result());
    if (chartWindow)
        chartWindow->SetMaterials(dialog.Result());
}

void TForm1::AStatisticsExecute() {
    if (!statisticsWindow) {
        statisticsWindow = new StatisticsWindow(Grid(), Archive, *environment_.fileDialogs, *environment_.clipboard,
                                                *environment_.messageBoxes, this);
        statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
        statisticsWindow->onProtocol = [this] { TApplication::RunGuarded([this] { ShowCompactionProtocol(); }); };
    }
    statisticsWindow->show();
    statisticsWindow->raise();
    statisticsWindow->activateWindow();
}

void TForm1::AChartExecute() {
    if (!chartWindow) {
        chartWindow = new ChartWindow(Grid(), Archive, *environment_.fileDialogs, *environment_.clipboard,
                                      *environment_.messageBoxes, this);
        chartWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    chartWindow->show();
    chartWindow->raise();
    chartWindow->activateWindow();
}

void TForm1::ShowCompactionProtocol() {
    const TableSelection selection = RecordsOfTable(Grid(), Archive);
    if (selection.records.empty())
        return;
    ProtocolDetailsDialog details(ReadProtocolDetails(), statisticsWindow ? static_cast<QWidget*>(statisticsWindow)
                                                                          : static_cast<QWidget*>(this));
    if (details.exec() != QDialog::Accepted)
        return;
    WriteProtocolDetails(details.Details());
    ProtocolInput input;
    input.records = selection.records;
    input.materials = ReadMaterialTable();
    input.withPwl = statisticsWindow && statisticsWindow->PwlWanted();
    input.details = details.Details();
    input.meter = shownMeter_;
    input.readAt = shownReadAt_;
    input.printedAt = QDateTime::currentDateTime();
    // The archive may change under an open preview (a read): the protocol
    // keeps its own copy of the records it shows.
    auto copy = std::make_shared<TArchive>(Archive);
    input.archive = copy.get();
    ShowPreview(PrepareCompactionProtocol(input),
                [input, copy](const PreparedReport&, const PageSetup& page) -> std::optional<PreparedReport> {
                    return PrepareCompactionProtocol(input, page);
                });
}

// ---- Clipboard ----

void TForm1::ACopyAllExecute() {
    if (PutOnClipboard(WholeTableText(Grid())))
        SetStatusText(QStringLiteral("Данные скопированы в буфер обмена."));
}

void TForm1::ACopyCtrlCExecute() {
    PutOnClipboard(SelectionText(Grid()));
}

// A clipboard another program holds ends the command with the error, like any
// failure nobody handles; the clipboard and the status line stay as they were.
bool TForm1::PutOnClipboard(const QString& text) {
    if (environment_.clipboard->SetText(text))
        return true;
    ShowMessage(QStringLiteral("Cannot open clipboard"), ApplicationTitle(), MB_ICONERROR | MB_OK);
    return false;
}

bool TForm1::StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // The letters are also taken from their place on a Russian keyboard (К, С).
    const bool r = key == Qt::Key_R || key == 0x041A;
    const bool c = key == Qt::Key_C || key == 0x0421;
    if (r && (modifiers & (Qt::AltModifier | Qt::ControlModifier))) {
        ARead->trigger();
        return false;
    }
    // Ctrl+Insert is the other copy key users know; both copy the rows.
    if ((c || key == Qt::Key_Insert) && (modifiers & Qt::ControlModifier)) {
        ACopyCtrlC->trigger();
        return true;
    }
    return false;
}

int TForm1::ShowMessage(const QString& text, const QString& caption, unsigned type) {
    return environment_.messageBoxes->Show(text, caption, type);
}

// ---- Reading the meter ----

void TForm1::AReadExecute() {
    SetStatusText(QString());
    if (BMThreadUSB && BMThreadUSB->GetRuning()) {
        // The worker takes a new read only when it rests; a read under way
        // or a screen request goes on as it is.
        std::uint8_t idle = LinkStates::Idle;
        LinkState.compare_exchange_strong(idle, LinkStates::FindMeter, std::memory_order_acq_rel);
        return;
    }
    serialReadout_->Read();
}

// Over USB the worker ends every exchange by its own time limits; the
// command stops a serial read-out, which would ask a silent meter for ever.
void TForm1::AAbortReadExecute() {
    serialReadout_->Abort();
}

// ---- The port dialog ----

void TForm1::ATuneExecute() {
    TfrmConfig dialog(*comPorts_, LibUSB, this);
    dialog.exec();
}

// ---- The device screen window ----

void TForm1::AScreenshotExecute() {
    // A new window each time; the last one is kept at hand.
    // A picture asked for while the worker waits for the window (the window
    // is drawing the table it read) is asked for once that wait is over: the
    // window waiting for the worker then would wait for ever.
    auto* window = new TfrmScreenshot(this, *environment_.colorDialogs, *environment_.clipboard,
                                      [this](std::function<void()> request) { RunWhenWorkerFree(std::move(request)); });
    frmScreenshot = window;
    window->BtnGetPictureClick();
}

// ---- The measurement report ----

void TForm1::APrintExecute() {
    if (Archive.Count == 0)
        return;
    // Laid out afresh from the table as it is now.
    // Another page setup lays out again what the preview shows, which may
    // be a report opened from a file.
    ShowPreview(PrepareMeasurementReport(Grid()), [](const PreparedReport& shown, const PageSetup& page) {
        return LayOutAgain(MeasurementTemplate(), shown, page);
    });
}

void TForm1::ShowPreview(PreparedReport report, TReportPreview::Relayout relayout) {
    TReportPreview preview(std::move(report), std::move(relayout), *environment_.fileDialogs,
                           *environment_.messageBoxes, this);
    // Exports start where the last one went, or beside the archive.
    preview.SetExportFolder(lastExportFolder_.isEmpty() ? archiveCommands_->ArchiveFolder() : lastExportFolder_);
    // The table's records as data, beside the report's page exports.
    preview.AddExportCommand(QStringLiteral("ExportData"), QStringLiteral("Экспорт данных..."),
                             [this, &preview] { ExportData(&preview); });
    preview.exec();
    if (!preview.ExportedFolder().isEmpty())
        lastExportFolder_ = preview.ExportedFolder();
}

// ---- Data for spreadsheets ----

void TForm1::ADiagnoseExecute() {
    LinkDoctorDialog dialog(*environment_.fileDialogs, *environment_.messageBoxes, this);
    dialog.exec();
}

void TForm1::AExportDataExecute() {
    ExportData(this);
}

void TForm1::ExportData(QWidget* owner) {
    if (Archive.Count == 0)
        return;
    DataExportDialog choice(owner);
    if (choice.exec() != QDialog::Accepted)
        return;
    const QString extension = choice.Workbook() ? QStringLiteral("xlsx") : QStringLiteral("csv");
    const QString folder = lastExportFolder_.isEmpty() ? archiveCommands_->ArchiveFolder() : lastExportFolder_;
    TFileDialog dialog{QStringLiteral("Экспорт данных"),
                       choice.Workbook() ? QStringLiteral("Книга Excel (*.xlsx)|*.xlsx")
                                         : QStringLiteral("Текст CSV (*.csv)|*.csv"),
                       folder, QStringLiteral("Измерения.") + extension, true};
    if (!environment_.fileDialogs->ExecuteSave(dialog))
        return;
    QString path = dialog.FileName;
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + extension;
    // The records as the table shows them, rows the user moved included.
    const QString failure =
        WriteDataFile(path, DataRecordsOf(Archive, TableRecords(Grid(), Archive)), choice.Decimal(), false);
    if (!failure.isEmpty()) {
        environment_.messageBoxes->Show(failure, ApplicationTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    lastExportFolder_ = QFileInfo(path).absolutePath();
}

// ---- Commands without an effect of their own in this build ----

// ---- Help and About ----

void TForm1::AHelpExecute() {
    // A manual that is missing, or that no program on this desktop would
    // show, is told with the place it was looked for: nothing else would.
    const QString manual = ManualFile(ProgramDir);
    if (manual.isEmpty()) {
        environment_.messageBoxes->Show(
            QStringLiteral("Справка не найдена: нет файла %1.").arg(ProgramDir + QStringLiteral("/Help/index.html")),
            ApplicationTitle(), MessageBox::MB_OK | MessageBox::MB_ICONWARNING);
        return;
    }
    if (!environment_.desktop->OpenUrl(QUrl::fromLocalFile(manual)))
        environment_.messageBoxes->Show(
            QStringLiteral("Не удаётся открыть справку %1: не найдена программа для просмотра страниц HTML.")
                .arg(manual),
            ApplicationTitle(), MessageBox::MB_OK | MessageBox::MB_ICONWARNING);
}

void TForm1::AChmHelpExecute() {
    // The compiled help where a viewer for it is installed; the manual
    // otherwise, which holds the same.
    const QString compiled = CompiledHelpFile();
    if (QFileInfo(compiled).isFile()) {
        for (const QString& name : CompiledHelpViewers()) {
            const QString viewer = environment_.desktop->FindProgram(name);
            if (!viewer.isEmpty() && environment_.desktop->StartProgram(viewer, {compiled}))
                return;
        }
    }
    AHelpExecute();
}

void TForm1::AAboutExecute() {
    const VersionRecords& records = *environment_.versionRecords;
    if (records.InfoSize() == 0)
        return;
    TAboutBox box(*environment_.desktop, this);
    box.ProductName->setText(ApplicationTitle());
    const BuildDate& date = ProgramBuildDate();
    const std::optional<VersionBlock> block = records.Read();
    if (block && block->translation.size() >= 4) {
        const auto word = [&](int at) {
            return static_cast<unsigned>(static_cast<unsigned char>(block->translation[at])) |
                   static_cast<unsigned>(static_cast<unsigned char>(block->translation[at + 1])) << 8;
        };
        const QString key =
            QStringLiteral("%1%2").arg(word(0), 4, 16, QLatin1Char('0')).arg(word(2), 4, 16, QLatin1Char('0')).toUpper();
        const QString table = QStringLiteral("\\StringFileInfo\\") + key + QStringLiteral("\\");
        // Each entry on its own: one missing leaves only its own text.
        if (const std::optional<QString> name = block->Query(table + QStringLiteral("InternalName")))
            box.setWindowTitle(QStringLiteral("О программе ") + *name);
        if (const std::optional<QString> version = block->Query(table + QStringLiteral("FileVersion"))) {
            box.Version->setText(VersionLine(*version, date));
            box.Version->adjustSize();
        }
        if (const std::optional<QString> copyright = block->Query(table + QStringLiteral("LegalCopyright")))
            box.txtCopyright->setText(*copyright);
    }
    box.exec();
}
