// The link doctor over a made-up computer: a tree of /sys, /proc, /etc and
// /dev files, a user and its groups, and what libusb did; each verdict and
// its fix.

#include "doctor/LinkDiagnosis.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Each test gets a fresh temporary directory that DiagnoseLinks reads as the file system root, so
// every /sys, /proc, /etc and /dev path a test writes is looked up there.
class LinkDiagnosisTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The user 1000 starts in group 1000 only; the serial port test later adds gid 20 to reach
        // dialout.
        input.root = root.path();
        input.uid = 1000;
        input.groups = {1000};
        // libusb counts as loaded from this path, but its third field, opens, stays false until a
        // test sets it.
        input.libusb = {true, QStringLiteral("/usr/lib/x86_64-linux-gnu/libusb-0.1.so.4"), false};
        input.dataFolder = root.path();
        // The group file maps gid 20 to dialout, the group the serial port verdict names when the
        // user is not in it.
        Write("etc/group", "root:x:0:\ndialout:x:20:\nlab:x:1000:\n");
    }
    QString Path(const QString& path) const { return root.filePath(path); }
    // Missing parent folders are made first; permissions are applied only when non-empty, so the
    // default leaves the file as created.
    void Write(const QString& path, const QByteArray& text, QFile::Permissions permissions = {}) {
        QDir(root.path()).mkpath(QFileInfo(Path(path)).path());
        QFile file(Path(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (permissions) {
            ASSERT_TRUE(file.setPermissions(permissions));
        }
    }
    // The meter on bus 1 as device 5, its node with these permissions (owned by root).
    void PlugMeter(QFile::Permissions node) {
        // Bus 1 and device 5 lead to the node dev/bus/usb/001/005, each number padded to three
        // digits.
        Write("sys/bus/usb/devices/1-2/idVendor", "03eb\n");
        Write("sys/bus/usb/devices/1-2/idProduct", "0130\n");
        Write("sys/bus/usb/devices/1-2/busnum", "1\n");
        Write("sys/bus/usb/devices/1-2/devnum", "5\n");
        // A second device with another vendor checks that only the matching idVendor and idProduct
        // pair is taken as the meter.
        Write("sys/bus/usb/devices/1-1/idVendor", "1d6b\n");  // a hub, not ours
        Write("dev/bus/usb/001/005", "", node);
    }
    // Returns a pointer into findings, which dangles once the vector is reassigned, so the tests
    // look each topic up again after every DiagnoseLinks call.
    const Finding* Find(const std::vector<Finding>& findings, const QString& topic) {
        for (const Finding& f : findings)
            if (f.topic == topic)
                return &f;
        return nullptr;
    }

    QTemporaryDir root;
    DiagnosisInput input;
};

// Read and write for owner and group only, 0660; Everyone adds read and write for others, 0666.
const QFile::Permissions OwnerAndGroup = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
const QFile::Permissions Everyone = OwnerAndGroup | QFile::ReadOther | QFile::WriteOther;

TEST_F(LinkDiagnosisTest, TheMeterOnUsbTheRightsToItAndLibUsb) {
    const QString usb = QStringLiteral("USB 03eb:0130");
    // With no sysfs entry the meter topic fails, while the libusb topic still reports its path.
    std::vector<Finding> findings = DiagnoseLinks(input);
    ASSERT_NE(Find(findings, usb), nullptr);
    EXPECT_FALSE(Find(findings, usb)->ok);
    EXPECT_EQ(Find(findings, usb)->verdict, QStringLiteral("прибор не подключён к USB (система его не видит)"));
    EXPECT_TRUE(Find(findings, QStringLiteral("libusb-0.1"))->ok);
    EXPECT_EQ(Find(findings, QStringLiteral("libusb-0.1"))->verdict,
              QStringLiteral("загружена из /usr/lib/x86_64-linux-gnu/libusb-0.1.so.4"));
    EXPECT_EQ(Find(findings, QStringLiteral("USB через libusb")), nullptr) << "nothing to say without the meter";

    // Plugged in, but only root and its group may open it: no udev rule.
    PlugMeter(OwnerAndGroup);
    findings = DiagnoseLinks(input);
    EXPECT_FALSE(Find(findings, usb)->ok);
    EXPECT_TRUE(Find(findings, usb)->fix.startsWith(QStringLiteral("Нет правила udev для прибора."))) << Find(findings, usb)->fix.toStdString();
    EXPECT_EQ(Find(findings, QStringLiteral("USB через libusb"))->verdict,
              QStringLiteral("система видит прибор, а libusb открыть его не может"));

    // The rule installed: the desktop session gives the rights.
    Write("usr/lib/udev/rules.d/70-vel-meter.rules", "# rule\n");
    findings = DiagnoseLinks(input);
    // With a rule present, the fix turns from the missing rule to the rights that the desktop
    // session grants through uaccess.
    EXPECT_TRUE(Find(findings, usb)->fix.contains(QStringLiteral("uaccess")));

    // Open to this user, and libusb opens it.
    QFile::setPermissions(Path(QStringLiteral("dev/bus/usb/001/005")), Everyone);
    // Both the node's mode and the libusb opens flag change here, and only together do the USB and
    // libusb topics turn ok.
    input.libusb.opens = true;
    findings = DiagnoseLinks(input);
    EXPECT_TRUE(Find(findings, usb)->ok);
    EXPECT_TRUE(Find(findings, usb)->verdict.contains(Path(QStringLiteral("dev/bus/usb/001/005"))));
    EXPECT_TRUE(Find(findings, QStringLiteral("USB через libusb"))->ok);

    // An empty libusb value means no library was loaded, and the fix names the package to install.
    input.libusb = {};
    findings = DiagnoseLinks(input);
    EXPECT_FALSE(Find(findings, QStringLiteral("libusb-0.1"))->ok);
    EXPECT_EQ(Find(findings, QStringLiteral("libusb-0.1"))->fix,
              QStringLiteral("Установите пакет libusb-0.1-4: sudo apt install libusb-0.1-4"));
}

TEST_F(LinkDiagnosisTest, ModemManagerIsHarmlessOnlyWithTheRule) {
    // Processes are recognised by proc/<pid>/comm; the systemd entry for PID 1 must not count.
    Write("proc/812/comm", "ModemManager\n");
    Write("proc/1/comm", "systemd\n");
    const Finding* mm = nullptr;
    std::vector<Finding> findings = DiagnoseLinks(input);
    ASSERT_NE(mm = Find(findings, QStringLiteral("ModemManager")), nullptr);
    EXPECT_FALSE(mm->ok);
    EXPECT_EQ(mm->fix, QStringLiteral("Установите правило udev программы или остановите его: sudo systemctl stop ModemManager"));
    // The rule here goes under etc/udev/rules.d, while the first test put it under
    // usr/lib/udev/rules.d; either place satisfies the check.
    Write("etc/udev/rules.d/70-vel-meter.rules", "# rule\n");
    findings = DiagnoseLinks(input);
    EXPECT_TRUE(Find(findings, QStringLiteral("ModemManager"))->ok);
}

TEST_F(LinkDiagnosisTest, SerialPortsTheirRightsAndWhoHoldsThem) {
    std::vector<Finding> findings = DiagnoseLinks(input);
    // With no ports given, a summary topic still appears, and its fix advises connecting a USB–COM
    // adapter.
    ASSERT_NE(Find(findings, QStringLiteral("COM-порты")), nullptr);
    EXPECT_TRUE(Find(findings, QStringLiteral("COM-порты"))->fix.startsWith(QStringLiteral("Подключите переходник USB–COM")));

    Write("dev/ttyUSB0", "", OwnerAndGroup);
    ASSERT_TRUE(QFile(Path(QStringLiteral("dev/ttyUSB0"))).exists());
    // Owned by root:dialout, as udev makes serial devices.
    ASSERT_EQ(::chown(Path(QStringLiteral("dev/ttyUSB0")).toLocal8Bit().constData(), 0, 20), 0);
    // Port number 33 yields the topic COM33, and its verdict begins with the device path.
    input.ports = {{33, Path(QStringLiteral("dev/ttyUSB0"))}};
    findings = DiagnoseLinks(input);
    const Finding* com = Find(findings, QStringLiteral("COM33"));
    ASSERT_NE(com, nullptr);
    EXPECT_FALSE(com->ok);
    EXPECT_EQ(com->verdict, Path(QStringLiteral("dev/ttyUSB0")) + QStringLiteral(": нет прав, пользователь не в группе dialout"));
    EXPECT_EQ(com->fix, QStringLiteral("Выполните sudo adduser $USER dialout и войдите в систему заново."));

    // Adding gid 20 is enough for the 0660 root:dialout node to be ok, so the verdict follows
    // group membership.
    input.groups = {1000, 20};
    findings = DiagnoseLinks(input);
    EXPECT_TRUE(Find(findings, QStringLiteral("COM33"))->ok);

    // Another program holds it open.
    Write("proc/456/comm", "minicom\n");
    // An fd symlink under proc/456 pointing at the node marks the port as held; the holder's name
    // and PID come from that process folder.
    QDir(root.path()).mkpath(QStringLiteral("proc/456/fd"));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("dev/ttyUSB0")), Path(QStringLiteral("proc/456/fd/3"))));
    findings = DiagnoseLinks(input);
    com = Find(findings, QStringLiteral("COM33"));
    EXPECT_FALSE(com->ok);
    EXPECT_TRUE(com->verdict.endsWith(QStringLiteral("занят другой программой: minicom (PID 456)"))) << com->verdict.toStdString();
}

TEST_F(LinkDiagnosisTest, TheDataFolderAndTheText) {
    // A data folder that does not exist makes the data folder topic fail.
    input.dataFolder = Path(QStringLiteral("no/such/folder"));
    const std::vector<Finding> findings = DiagnoseLinks(input);
    const Finding* data = Find(findings, QStringLiteral("Папка данных"));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->ok);
    // Each finding is a topic, ok flag, verdict and fix; a passing one prints after "[ OK ]", a
    // failing one after "[!!]" and is followed by an indented line carrying its fix.
    const QString text = DiagnosisText({{QStringLiteral("A"), true, QStringLiteral("хорошо"), {}},
                                        {QStringLiteral("B"), false, QStringLiteral("плохо"), QStringLiteral("исправить")}});
    EXPECT_EQ(text, QStringLiteral("[ OK ] A: хорошо\n[!!] B: плохо\n       Что сделать: исправить\n"));
}

}  // namespace
