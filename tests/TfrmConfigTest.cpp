/*
 * Tests the TfrmConfig port dialog over a FakeEnvironment whose serial ports and devices are
 * scripted, with libusb loaded either from a path that does not exist or from a fake library. It
 * checks the layout, which items the combo box offers, and which item the stored COMPortNumber
 * setting selects. It then checks what choosing an item with the keyboard does: the setting is
 * written, the port is tested, the result label is set and placed, and the main form's Comm1 opens
 * or closes. The last test checks that the ATune command runs the dialog modally and destroys it
 * once OK is clicked.
 */
#include "ui/TfrmConfig.h"

#include "app/Settings.h"
#include "support/FakeEnvironment.h"
#include "transport/ComPortOpening.h"
#include "transport/LibUsbWin32.h"
#include "transport/TComm.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QString StoredPort() {
    // Reads back the value the dialog writes, so each case can check what was stored.
    return ReadSetting(QStringLiteral("Config"), QStringLiteral("COMPortNumber"), {}, 9);
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// The dialog over the test environment's fake serial devices: COM1, COM10
// and COM3 present, each with a meter attached.
class TfrmConfigTest : public ::testing::Test {
protected:
    TfrmConfigTest() {
        env.comPorts.names = {"COM1", "COM10", "COM3"};
        for (const char* port : {"\\\\.\\COM3", "\\\\.\\COM10"})
            env.commApi.AddDevice(QString::fromLatin1(port));
        // The main form opens Comm1 on construction; the USB test relies on that before any dialog
        // exists.
        form = std::make_unique<TForm1>(env.Get());
    }

    std::unique_ptr<TfrmConfig> Dialog(LibUsbWin32& usb) {
        // The dialog shares the form's port list, takes the library under test and is parented by
        // the form.
        return std::make_unique<TfrmConfig>(form->ComPorts(), usb, form.get());
    }
    // As the user picks an item with one key: the box stands beside it
    // (unseen by the dialog), and the arrow key moves onto it.
    void Choose(TfrmConfig& dialog, const QString& item) {
        QComboBox& box = *dialog.ComboBoxCOMPortNum;
        const int target = box.findText(item);
        ASSERT_GE(target, 0) << item.toStdString();
        // The neighbour below is used when there is one, otherwise the one above: choosing USB
        // (index 0 of 4) starts at 1 and presses Up, while COM10 (index 3) starts at 2 and presses
        // Down.
        const bool fromBelow = target + 1 < box.count();
        box.setCurrentIndex(fromBelow ? target + 1 : target - 1);
        QTest::keyClick(&box, fromBelow ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(box.currentIndex(), target);
    }

    FakeEnvironment env;
    std::unique_ptr<TForm1> form;
    // Loading from this path fails, which is how the dialog meets a missing driver; fakeLibrary
    // loads the build's fake instead.
    LibUsbWin32 noLibrary{QStringLiteral("/nonexistent/libusb-0.1.so.4")};
    LibUsbWin32 fakeLibrary{QStringLiteral(VEL_FAKE_LIBUSB)};
};

TEST_F(TfrmConfigTest, LaysOutItsControls) {
    const auto dialog = Dialog(noLibrary);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Параметры"));
    EXPECT_EQ(dialog->size(), QSize(129, 174));
    EXPECT_EQ(dialog->GroupBoxCOM->geometry(), QRect(8, 16, 113, 97));
    EXPECT_EQ(dialog->GroupBoxCOM->title(), QStringLiteral("Номер COM-порта"));
    EXPECT_EQ(dialog->ComboBoxCOMPortNum->parentWidget(), dialog->GroupBoxCOM);
    EXPECT_EQ(dialog->ComboBoxCOMPortNum->pos(), QPoint(24, 32));
    EXPECT_EQ(dialog->ComboBoxCOMPortNum->width(), 65);
    EXPECT_EQ(dialog->LabelCOMPortHelp->pos(), QPoint(8, 64));
    EXPECT_EQ(dialog->LabelCOMPortHelp->text(), QString()) << "no test runs while it opens, so no result shows";
    EXPECT_EQ(dialog->btnOK->geometry(), QRect(16, 128, 97, 33));
    EXPECT_EQ(dialog->btnOK->text(), QStringLiteral("OK"));
}

TEST_F(TfrmConfigTest, OffersUsbAndThePortsPresentAndSelectsTheStoredChoice) {
    struct Case {
        const char* stored;  // nullptr: none stored
        int selected;
        const char* storedAfter;
    };
    // Indices refer to the list USB, COM1, COM3, COM10, so "3" selects 2 and "10" selects 3. With
    // nothing stored, USB is selected and "USB" is written back.
    const Case cases[] = {
        {"USB", 0, "USB"},  {"3", 2, "3"},   {"10", 3, "10"},
        {"4", 0, "4"},      // not present: USB selected, the setting kept
        {"abc", 1, "abc"},  // does not convert: COM1
        {"usb", 1, "usb"},  // only an upper-case U means USB
        {nullptr, 0, "USB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // An empty value stands for no stored setting.
        if (c.stored)
            WriteSetting(QStringLiteral("Config"), QStringLiteral("COMPortNumber"), QString::fromLatin1(c.stored));
        else
            WriteSetting(QStringLiteral("Config"), QStringLiteral("COMPortNumber"), {});
        const bool wasOpen = form->Comm1->Enabled();
        const auto dialog = Dialog(noLibrary);
        EXPECT_EQ(Items(*dialog->ComboBoxCOMPortNum), (QStringList{"USB", "COM1", "COM3", "COM10"}));
        EXPECT_EQ(dialog->ComboBoxCOMPortNum->currentIndex(), c.selected);
        EXPECT_EQ(StoredPort(), QString::fromLatin1(c.storedAfter));
        EXPECT_EQ(form->Comm1->Enabled(), wasOpen) << "nothing tested while it opens";
    }
}

TEST_F(TfrmConfigTest, EachChoiceIsStoredTestedAndTold) {
    const auto dialog = Dialog(fakeLibrary);
    struct Case {
        const char* name;
        const char* item;
        std::function<void()> arrange;
        const char* label;
        int left;
        const char* stored;
        bool open;
    };
    // The cases run in order on one dialog, and each arrange changes the fake only from where the
    // previous case left it: the third turns the RTS to CTS loop back on and makes CreateFile
    // fail, so the port is busy and Comm1 stays closed; the fourth removes COM10 from the port
    // list. The label's x differs from message to message.
    const Case cases[] = {
        {"meter attached", "COM3", [] {}, "COM3 - OK", 28, "3", true},
        {"no meter", "COM10", [&] { env.commApi.LoopRtsToCts(false); }, "COM10-не подключен", 5, "10", true},
        {"held by another program", "COM3",
         [&] {
             env.commApi.LoopRtsToCts(true);
             env.commApi.Fail("CreateFile", 5);
         },
         "COM3-занят", 24, "3", false},
        {"gone since the dialog opened", "COM10", [&] { env.comPorts.names = {"COM1", "COM3"}; },
         "COM10-не существует", 8, "10", false},
        {"USB with the library", "USB", [] {}, "USB - OK", 8, "USB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Choose(*dialog, QString::fromLatin1(c.item));
        EXPECT_EQ(dialog->LabelCOMPortHelp->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(dialog->LabelCOMPortHelp->x(), c.left);
        // Whole inside the group box, whatever the desktop's font.
        const QLabel& label = *dialog->LabelCOMPortHelp;
        // Whatever its x, the label must show its text whole and end inside the group box.
        EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.width());
        EXPECT_LE(label.geometry().right(), dialog->GroupBoxCOM->contentsRect().right());
        EXPECT_EQ(StoredPort(), QString::fromLatin1(c.stored));
        EXPECT_EQ(form->Comm1->Enabled(), c.open);
        EXPECT_TRUE(dialog->ComboBoxCOMPortNum->isEnabled());
    }
    // Every result shows in the label; no case opens a message box.
    EXPECT_TRUE(env.messageBoxes.shown.empty()) << "the dialog asks nothing";
}

TEST_F(TfrmConfigTest, UsbWithoutTheLibraryClosesTheComPortAndSaysSo) {
    ASSERT_TRUE(form->Comm1->Enabled());
    const auto dialog = Dialog(noLibrary);
    // Choosing COM3 first leaves the port open and the label at x 28 before USB is chosen.
    Choose(*dialog, QStringLiteral("COM3"));
    Choose(*dialog, QStringLiteral("USB"));
    EXPECT_EQ(dialog->LabelCOMPortHelp->text(), QStringLiteral("USB-ош. драйвера"));
    EXPECT_EQ(dialog->LabelCOMPortHelp->x(), 28) << "the left edge stays";
    EXPECT_EQ(StoredPort(), QStringLiteral("USB"));
    EXPECT_FALSE(form->Comm1->Enabled());
}

TEST_F(TfrmConfigTest, TheCommandShowsTheDialogModally) {
    QString shown;
    // The zero-delay timer fires inside the modal loop that the command starts, and clicking OK
    // ends that loop; without it the trigger below would not return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<TfrmConfig*>(modal)) {
            shown = dialog->windowTitle();
            dialog->btnOK->click();
        }
    });
    form->ATune->trigger();
    EXPECT_EQ(shown, QStringLiteral("Параметры"));
    // Closing the dialog also destroys it.
    EXPECT_EQ(form->findChildren<TfrmConfig*>().size(), 0) << "gone once closed";
}

}  // namespace
