/*
 * Builds the fixed-size dialog that picks the device link from a combo box: USB first, then each
 * COM port the enumeration found. FormCreate fills the list and selects the stored choice under
 * filling_. Each user activation stores the choice, closes the open links, tries the chosen one
 * and shows the result in the help label. SetLabel shrinks that label's font until the text fits
 * the group box.
 */
#include "ui/TfrmConfig.h"

#include "app/Settings.h"
#include "platform/Ticks.h"
#include "transport/ComPortOpening.h"
#include "transport/LibUsbWin32.h"
#include "ui/TApplication.h"
#include "ui/TextRoom.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 129;
constexpr int ClientHeight = 174;
// Vertical place of the result label in the group box; only its left edge varies with the outcome.
constexpr int LabelTop = 64;
// Time for a device to settle between closing one link and opening another.
constexpr std::uint32_t ReleasePause = 50;

const QString Config = QStringLiteral("Config");
// Holds either "USB" or a bare port number, as ComboBoxCOMPortNumChange writes it.
const QString PortKey = QStringLiteral("COMPortNumber");

}  // namespace

TfrmConfig::TfrmConfig(ComPortOpening& ports, LibUsbWin32& usb, QWidget* parent)
    : QDialog(parent), ports_(ports), usb_(usb) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Параметры"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);

    GroupBoxCOM = new QGroupBox(QStringLiteral("Номер COM-порта"), this);
    GroupBoxCOM->setObjectName(QStringLiteral("GroupBoxCOM"));
    GroupBoxCOM->setGeometry(8, 16, 113, 97);

    ComboBoxCOMPortNum = new QComboBox(GroupBoxCOM);
    ComboBoxCOMPortNum->setObjectName(QStringLiteral("ComboBoxCOMPortNum"));
    ComboBoxCOMPortNum->setGeometry(24, 32, 65, ComboBoxCOMPortNum->sizeHint().height());
    // Every choice the user makes, the same item again included, is tested.
    connect(ComboBoxCOMPortNum, &QComboBox::activated, this,
            [this] { TApplication::RunGuarded([this] { ComboBoxCOMPortNumChange(); }); });

    LabelCOMPortHelp = new QLabel(GroupBoxCOM);
    LabelCOMPortHelp->setObjectName(QStringLiteral("LabelCOMPortHelp"));
    LabelCOMPortHelp->setAlignment(Qt::AlignCenter);
    // No test runs while the dialog opens, so there is no result to show
    // until the first choice: a result there would tell of a test never made.
    SetLabel(QString(), 8);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(16, 128, 97, 33);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TfrmConfig::FormCreate() {
    // Ports are enumerated before the list is filled; after clear, index 0 is always USB and COM
    // items start at index 1.
    ports_.EnumComPorts();
    ComboBoxCOMPortNum->clear();
    ComboBoxCOMPortNum->addItem(QStringLiteral("USB"));
    for (int n : ports_.PortNumbers())
        ComboBoxCOMPortNum->addItem(QStringLiteral("COM%1").arg(n));

    // While filling_ is set, a change handler run by the selection below returns at once, so
    // opening the dialog tests nothing.
    filling_ = true;
    QString stored = ReadSetting(Config, PortKey, {}, 9);
    // An empty setting becomes USB and is written back, so the key holds a value once the dialog
    // has opened.
    if (stored.isEmpty()) {
        stored = QStringLiteral("USB");
        WriteSetting(Config, PortKey, stored);
    }
    int item = 0;
    // Anything not starting with U is read as a port number, and an unparsable value counts as 1.
    // A port not in the list falls back to USB: stored "5" with only COM3 listed finds no "COM5"
    // (-1) and selects index 0.
    if (!stored.startsWith(QLatin1Char('U'))) {
        // The stored value is not changed, whatever is selected.
        const int n = ParseDecimal(stored).value_or(1);
        const int found = ComboBoxCOMPortNum->findText(QStringLiteral("COM%1").arg(n));
        item = found > 0 ? found : 0;
    }
    ComboBoxCOMPortNum->setCurrentIndex(item);
    filling_ = false;
}

void TfrmConfig::ComboBoxCOMPortNumChange() {
    if (filling_)
        return;
    const int item = ComboBoxCOMPortNum->currentIndex();
    if (item < 0)
        return;
    // Disabled while a test runs, so a second choice cannot start during the pause and the open.
    ComboBoxCOMPortNum->setEnabled(false);
    const QString text = ComboBoxCOMPortNum->itemText(item);
    if (item > 0) {
        // Item text is "COM" plus the number, so mid(3) gives the number back: "COM12" yields 12.
        const int n = text.mid(3).toInt();
        WriteSetting(Config, PortKey, QString::number(n));
        ReleaseLinks();
        // Each outcome has its own text and label left edge; SetLabel fits the font to the room
        // from that edge to the group box's inner edge.
        switch (ports_.OpenComPort(n, true)) {
        case ComPortOpening::Opened: SetLabel(text + QStringLiteral(" - OK"), 28); break;
        case ComPortOpening::NotPresent: SetLabel(text + QStringLiteral("-не существует"), 8); break;
        case ComPortOpening::CannotOpen: SetLabel(text + QStringLiteral("-занят"), 24); break;
        default: SetLabel(text + QStringLiteral("-не подключен"), 5); break;
        }
    } else {
        WriteSetting(Config, PortKey, QStringLiteral("USB"));
        ReleaseLinks();
        // A zero from Initialize counts as a loaded driver; the label keeps the left edge it
        // already has.
        const bool loaded = usb_.Initialize() == 0;
        SetLabel(loaded ? QStringLiteral("USB - OK") : QStringLiteral("USB-ош. драйвера"), LabelCOMPortHelp->x());
    }
    ComboBoxCOMPortNum->setEnabled(true);
}

void TfrmConfig::ReleaseLinks() {
    // Both kinds of link are closed before a new one opens, so the previous choice's link is never
    // left open next to the new one.
    if (usb_.isDeviceOpened())
        usb_.CloseLibUsb();
    ports_.ClosePortIfOpen();
    Ticks::Sleep(ReleasePause);
}

void TfrmConfig::SetLabel(const QString& text, int left) {
    LabelCOMPortHelp->setText(text);
    // Whole, up to the group box's inner edge ("COM7-не подключен").
    FitFontToRoom(*LabelCOMPortHelp, text, GroupBoxCOM->contentsRect().right() - left);
    LabelCOMPortHelp->adjustSize();
    LabelCOMPortHelp->move(left, LabelTop);
}
