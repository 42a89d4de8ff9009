/*
 * Shows the meter's screen in a non-modal dialog. A click on the picture goes through the gate to
 * RequestPicture, which hands the shared buffer to the USB worker through LinkState and serves
 * events until the worker leaves ScreenImage. The result is then unpacked, drawn in the chosen
 * colours, saved and copied. closeEvent saves the position, waits about a second, then may give
 * the request up. The window deletes itself only once waiting_ is zero.
 */
#include "ui/TfrmScreenshot.h"

#include "ui/TextRoom.h"

#include "app/AppPaths.h"
#include "app/ScreenshotPlacement.h"
#include "app/Settings.h"
#include "platform/Ticks.h"
#include "platform/WholeFileWrite.h"
#include "platform/widgets/Clipboard.h"
#include "platform/widgets/ColorDialogs.h"
#include "ui/TApplication.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <functional>
#include <stdexcept>
#include <utility>

namespace {

constexpr int ClientWidth = 341;
constexpr int WindowHeight = 340;
// Closing waits this many times 10 ms for a pending picture.
constexpr int CloseWaits = 99;
constexpr std::uint32_t CloseWaitStep = 10;

const QString Section = QStringLiteral("Screenshot");

// All buttons share one row at y=272 and are 75×25; each caption's font shrinks to fit the room
// inside that width.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 272, 75, 25);
    FitButton(*button);
    return button;
}

// A handler's errors go to the application's report, as a command's do.
void Guarded(const std::function<void()>& work) {
    TApplication::RunGuarded(work);
}

}  // namespace

TfrmScreenshot::TfrmScreenshot(QWidget* mainWindow, ColorDialogs& colours, Clipboard& clipboard, RequestGate gate)
    : QDialog(mainWindow), gate_(std::move(gate)), colours_(colours), clipboard_(clipboard) {
    setObjectName(QStringLiteral("frmScreenshot"));
    setWindowTitle(QStringLiteral("Экран прибора"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, ScreenDotsWidth, ScreenDotsHeight);
    DeviceScreenShotImage = new QLabel(this);
    DeviceScreenShotImage->setObjectName(QStringLiteral("DeviceScreenShotImage"));
    DeviceScreenShotImage->setGeometry(8, 8, ScreenDotsWidth, ScreenDotsHeight);
    DeviceScreenShotImage->installEventFilter(this);

    BtnPenColor = MakeButton(this, "BtnPenColor", "Цвет чернил", 12);
    BtnBackgroundColor = MakeButton(this, "BtnBackgroundColor", "Цвет фона", 100);
    BtnExit = MakeButton(this, "BtnExit", "ОК", 252);
    connect(BtnPenColor, &QPushButton::clicked, this, [this] { Guarded([this] { BtnPenColorClick(); }); });
    connect(BtnBackgroundColor, &QPushButton::clicked, this,
            [this] { Guarded([this] { BtnBackgroundColorClick(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnCloseClick(); });

    FormCreate(mainWindow);
}

void TfrmScreenshot::FormCreate(QWidget* mainWindow) {
    // The window's outer height is 340; the frame, once the window system
    // has one, comes off the inside.
    winId();
    const int frameHeight = frameGeometry().height() - geometry().height();
    // e.g. a frame 30 pixels taller than the client area gives a fixed client height of 310.
    setFixedSize(ClientWidth, WindowHeight - frameHeight);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const QRect main = mainWindow ? mainWindow->frameGeometry() : QRect();
    const QSize outer = frameGeometry().size();
    // The default place centres the window over the main window's frame: left 100, width 800 and
    // an outer width of 349 give 100 + 451/2 = 325.
    const int centredLeft = main.left() + (main.width() - outer.width()) / 2;
    const int centredTop = main.top() + (main.height() - outer.height()) / 2;
    const int left = ScreenshotLeft(ReadSetting(Section, QStringLiteral("Left"), QString::number(centredLeft), 9),
                                    centredLeft, screenSize.width(), outer.width());
    const int top = ScreenshotTop(ReadSetting(Section, QStringLiteral("Top"), QString::number(centredTop), 9),
                                  centredTop, screenSize.height(), outer.height());
    move(left, top);

    penColor_ = ScreenshotColour(ReadSetting(Section, QStringLiteral("PenColor"), QStringLiteral("2436127"), 19),
                                 16711680);
    backgroundColor_ = ScreenshotColour(
        ReadSetting(Section, QStringLiteral("BackgroundColor"), QStringLiteral("15395553"), 19), 16777215);
    show();
}

void TfrmScreenshot::BtnGetPictureClick() {
    if (!gate_) {
        RequestPicture();
        return;
    }
    // The window may be gone by the time a request put off runs.
    gate_([window = QPointer<TfrmScreenshot>(this)] {
        if (window)
            window->RequestPicture();
    });
}

void TfrmScreenshot::RequestPicture() {
    // A closing window starts no request, so waiting_ cannot rise after the close.
    if (closed_)
        return;
    // The buffer is handed over before the release store of ScreenImage, so a worker that sees
    // that state also sees the buffer.
    ScreenBuffer.Store(handedOver_);
    LinkState.store(LinkStates::ScreenImage, std::memory_order_release);
    // processEvents may deliver another click that starts a nested request while this one waits;
    // waiting_ counts them all.
    ++waiting_;
    // Ends when the worker, or closeEvent's exchange, moves LinkState off ScreenImage; events are
    // served with 1 ms sleeps meanwhile.
    while (LinkState.load(std::memory_order_acquire) == LinkStates::ScreenImage) {
        QCoreApplication::processEvents();
        Ticks::Sleep(1);
    }
    --waiting_;
    // The worker wrote the buffer before it left the request; a request the
    // window gave up may still be being written, so it is not read.
    if (!abandoned_)
        received_ = *handedOver_;
    UnpackScreenImage(received_, dots_);
    // DeleteAfter calls DeleteWhenIdle even if Draw throws, so a window closed during the wait is
    // deleted once this was the last waiting request.
    struct DeleteAfter {
        TfrmScreenshot& window;
        ~DeleteAfter() { window.DeleteWhenIdle(); }
    } deleteAfter{*this};
    Draw();
}

void TfrmScreenshot::Draw() {
    picture_ = ScreenPicture(dots_, penColor_, backgroundColor_);
    DeviceScreenShotImage->setPixmap(QPixmap::fromImage(picture_));

    // The picture is encoded as BMP in memory and written whole. A failed write throws to the
    // guarded handler's report, and the clipboard is then not updated.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    picture_.save(&file, "BMP");
    const QString path = DataDir + QStringLiteral("/Screenshot.bmp");
    if (WriteWholeFile(path, bytes) != FileWriteResult::Written)
        throw std::runtime_error("Cannot create file " + path.toStdString());
    clipboard_.SetImage(picture_);
}

void TfrmScreenshot::BtnPenColorClick() {
    ChooseColour(penColor_, "PenColor");
}

void TfrmScreenshot::BtnBackgroundColorClick() {
    ChooseColour(backgroundColor_, "BackgroundColor");
}

void TfrmScreenshot::ChooseColour(TColor& colour, const char* key) {
    // A cancelled dialog still redraws, saves, copies and stores the colour.
    colours_.Execute(colour);
    Draw();
    WriteSetting(Section, QLatin1String(key), QString::number(colour));
}

void TfrmScreenshot::BtnCloseClick() {
    close();
}

void TfrmScreenshot::closeEvent(QCloseEvent* event) {
    // A close that processEvents delivers during the wait below is accepted at once, without a
    // second wait or a second save of the position.
    if (closed_) {
        event->accept();
        return;
    }
    closed_ = true;
    WriteSetting(Section, QStringLiteral("Left"), QString::number(x()));
    WriteSetting(Section, QStringLiteral("Top"), QString::number(y()));
    BtnPenColor->setEnabled(false);
    BtnBackgroundColor->setEnabled(false);
    for (int i = 0; i < CloseWaits && LinkState.load(std::memory_order_acquire) == LinkStates::ScreenImage; ++i) {
        QCoreApplication::processEvents();
        Ticks::Sleep(CloseWaitStep);
    }
    std::uint8_t pending = LinkStates::ScreenImage;
    // The exchange resets the state only if the worker has not finished meanwhile; only then is
    // the request marked abandoned, so a finished buffer is still read.
    if (LinkState.compare_exchange_strong(pending, LinkStates::Idle, std::memory_order_acq_rel))
        abandoned_ = true;
    event->accept();
    // Deletes here only if no request waits; otherwise the last RequestPicture to return does it.
    DeleteWhenIdle();
}

void TfrmScreenshot::DeleteWhenIdle() {
    if (closed_ && waiting_ == 0)
        deleteLater();
}

bool TfrmScreenshot::eventFilter(QObject* watched, QEvent* event) {
    // Only presses on the picture label are taken, and they are consumed so the label does not
    // handle them too.
    if (watched == DeviceScreenShotImage && event->type() == QEvent::MouseButtonPress) {
        Guarded([this] { BtnGetPictureClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
