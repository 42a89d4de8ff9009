/*
 * Checks, topic by topic, what reading the meter needs and words each result as a Finding: a
 * topic, whether it is fine, a verdict and, when there is one, what to do. DiagnoseLinks runs the
 * USB library, USB device, serial port and data folder checks in that order, and DiagnosisText
 * turns the list into plain lines. Every system path is read under input.root through Under. The
 * user's uid and groups come from the input.
 */
#include "doctor/LinkDiagnosis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Compared as text with each USB device's idVendor and idProduct attributes in sysfs.
constexpr const char* MeterVendor = "03eb";
constexpr const char* MeterProduct = "0130";

// cleanPath folds the doubled slash and any "..": root "/" and "proc" give "//proc", which becomes
// "/proc".
QString Under(const QString& root, const QString& path) {
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}

// The trimmed first line, or an empty string when the file cannot be opened; sysfs and proc
// attributes hold their value on that line.
QString FirstLine(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine()).trimmed();
}

// Whether the user may read and write the file by its mode bits (root may
// always); an access list (uaccess) may give more, which this cannot see.
bool MayReadWrite(const QFileInfo& file, const DiagnosisInput& input) {
    // Only one class of bits is consulted, as the kernel does: an owner is judged by the owner
    // bits even when group or other bits would allow more.
    if (input.uid == 0)
        return true;
    const QFile::Permissions p = file.permissions();
    if (file.ownerId() == input.uid)
        return (p & QFile::ReadOwner) && (p & QFile::WriteOwner);
    if (std::find(input.groups.begin(), input.groups.end(), file.groupId()) != input.groups.end())
        return (p & QFile::ReadGroup) && (p & QFile::WriteGroup);
    return (p & QFile::ReadOther) && (p & QFile::WriteOther);
}

// The group of that name in the root's /etc/group, or nothing.
std::optional<unsigned> GroupId(const QString& root, const QString& name) {
    // Each line reads name:password:gid:members; the first line with a matching name gives its
    // third field.
    QFile groups(Under(root, QStringLiteral("etc/group")));
    if (!groups.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!groups.atEnd()) {
        const QStringList fields = QString::fromUtf8(groups.readLine()).trimmed().split(QLatin1Char(':'));
        if (fields.size() >= 3 && fields[0] == name)
            return fields[2].toUInt();
    }
    return std::nullopt;
}

// The processes (name and pid) whose comm is name, or that hold path open.
struct Process {
    QString pid;
    QString name;
};
std::vector<Process> Processes(const QString& root, const std::function<bool(const QString& pidFolder)>& match) {
    std::vector<Process> found;
    const QDir proc(Under(root, QStringLiteral("proc")));
    // Only entries whose names are whole numbers are processes; the rest of /proc is skipped.
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        if (number && match(proc.filePath(pid)))
            found.push_back({pid, FirstLine(proc.filePath(pid) + QStringLiteral("/comm"))});
    }
    return found;
}

// The processes holding each file open, by the file's canonical path: the
// /proc tree read once for every port.
std::map<QString, std::vector<Process>> OpenFiles(const QString& root) {
    std::map<QString, std::vector<Process>> holders;
    // The match callback does all the work and always answers false, so Processes returns nothing
    // and the map is filled as a side effect.
    Processes(root, [&](const QString& folder) {
        const QDir fds(folder + QStringLiteral("/fd"));
        // A set, so a process that holds the same file through several descriptors is listed once
        // for it.
        std::set<QString> held;
        // QDir::System lets descriptor links whose targets are device files into the list. Links
        // without a canonical target, such as sockets and pipes, are dropped.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (fd.isSymLink())
                if (const QString target = QFileInfo(fd.symLinkTarget()).canonicalFilePath(); !target.isEmpty())
                    held.insert(target);
        const Process process{QFileInfo(folder).fileName(), FirstLine(folder + QStringLiteral("/comm"))};
        for (const QString& target : held)
            holders[target].push_back(process);
        return false;
    });
    return holders;
}

// Two holders, one with an unreadable comm, give "a (PID 12), ? (PID 40)".
QString Named(const std::vector<Process>& processes) {
    QStringList names;
    for (const Process& p : processes)
        names << QStringLiteral("%1 (PID %2)").arg(p.name.isEmpty() ? QStringLiteral("?") : p.name, p.pid);
    return names.join(QStringLiteral(", "));
}

// One finding either way: the library's path when it is loaded ("?" if unknown), or the package to
// install when it is not.
void LibUsb(const DiagnosisInput& input, std::vector<Finding>& out) {
    if (input.libusb.loaded)
        out.push_back({QStringLiteral("libusb-0.1"), true,
                       QStringLiteral("загружена из %1").arg(input.libusb.path.isEmpty() ? QStringLiteral("?") : input.libusb.path),
                       {}});
    else
        out.push_back({QStringLiteral("libusb-0.1"), false, QStringLiteral("не загружается: связь по USB невозможна"),
                       QStringLiteral("Установите пакет libusb-0.1-4: sudo apt install libusb-0.1-4")});
}

void Usb(const DiagnosisInput& input, std::vector<Finding>& out) {
    const QString topic = QStringLiteral("USB 03eb:0130");
    const QDir devices(Under(input.root, QStringLiteral("sys/bus/usb/devices")));
    QStringList nodes;
    for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString folder = devices.filePath(name);
        if (FirstLine(folder + QStringLiteral("/idVendor")) != QLatin1String(MeterVendor) ||
            FirstLine(folder + QStringLiteral("/idProduct")) != QLatin1String(MeterProduct))
            continue;
        // The device node comes from the bus and device numbers, zero-padded to three digits:
        // busnum 1 and devnum 7 give dev/bus/usb/001/007.
        nodes << Under(input.root, QStringLiteral("dev/bus/usb/%1/%2")
                                       .arg(FirstLine(folder + QStringLiteral("/busnum")).toInt(), 3, 10, QLatin1Char('0'))
                                       .arg(FirstLine(folder + QStringLiteral("/devnum")).toInt(), 3, 10, QLatin1Char('0')));
    }
    // The udev rule counts as installed when its file is in any of the three rules folders.
    const bool rule = QFileInfo::exists(Under(input.root, QStringLiteral("usr/lib/udev/rules.d/70-vel-meter.rules"))) ||
                      QFileInfo::exists(Under(input.root, QStringLiteral("etc/udev/rules.d/70-vel-meter.rules"))) ||
                      QFileInfo::exists(Under(input.root, QStringLiteral("lib/udev/rules.d/70-vel-meter.rules")));
    // No matching device gives one failing finding; otherwise each matching device gets its own.
    if (nodes.isEmpty()) {
        out.push_back({topic, false, QStringLiteral("прибор не подключён к USB (система его не видит)"),
                       QStringLiteral("Включите прибор и подключите его кабелем USB; если он подключён — "
                                      "попробуйте другой разъём или кабель.")});
    } else {
        // Checked in order: a node missing although sysfs lists the device, then access by mode
        // bits; when access is denied, whether the rule is present decides the advice.
        for (const QString& node : nodes) {
            const QFileInfo file(node);
            if (!file.exists())
                out.push_back({topic, false, QStringLiteral("прибор виден системе, но узла %1 нет").arg(node),
                               QStringLiteral("Отключите и снова подключите прибор.")});
            else if (MayReadWrite(file, input))
                out.push_back({topic, true, QStringLiteral("прибор подключён (%1), права на него есть").arg(node), {}});
            else if (rule)
                out.push_back({topic, false,
                               QStringLiteral("прибор подключён (%1), но открыть его этому пользователю нельзя").arg(node),
                               QStringLiteral("Правило udev установлено: права даёт сеанс рабочего стола (uaccess). "
                                              "Войдите в систему на этом компьютере, а не удалённо, и подключите "
                                              "прибор заново.")});
            else
                out.push_back({topic, false,
                               QStringLiteral("прибор подключён (%1), но открыть его этому пользователю нельзя").arg(node),
                               QStringLiteral("Нет правила udev для прибора. Установите пакет программы или скопируйте "
                                              "70-vel-meter.rules в /etc/udev/rules.d/, выполните "
                                              "sudo udevadm control --reload-rules и подключите прибор заново.")});
        }
    }
    // The libusb result is reported only when input.libusb.opens holds a value. A failure is
    // reported only when sysfs saw the device, since otherwise the finding above already says it
    // is not connected.
    if (input.libusb.opens) {
        if (*input.libusb.opens)
            out.push_back({QStringLiteral("USB через libusb"), true, QStringLiteral("прибор найден и открыт"), {}});
        else if (!nodes.isEmpty())
            out.push_back({QStringLiteral("USB через libusb"), false,
                           QStringLiteral("система видит прибор, а libusb открыть его не может"),
                           QStringLiteral("Это вопрос прав: см. строку «USB 03eb:0130» выше.")});
    }
    // ModemManager is found by its comm. Its finding counts as fine exactly when the udev rule is
    // present, and there is no finding when it is not running.
    const std::vector<Process> modemManager =
        Processes(input.root, [](const QString& folder) { return FirstLine(folder + QStringLiteral("/comm")) == QLatin1String("ModemManager"); });
    if (!modemManager.empty())
        out.push_back({QStringLiteral("ModemManager"), rule,
                       rule ? QStringLiteral("запущен; правило udev велит ему не трогать прибор")
                            : QStringLiteral("запущен и может занять прибор или COM-порт"),
                       rule ? QString()
                            : QStringLiteral("Установите правило udev программы или остановите его: "
                                             "sudo systemctl stop ModemManager")});
}

void Serial(const DiagnosisInput& input, std::vector<Finding>& out) {
    // With no ports there is one finding, and neither /etc/group nor /proc is read.
    if (input.ports.empty()) {
        out.push_back({QStringLiteral("COM-порты"), false, QStringLiteral("ни одного последовательного порта не найдено"),
                       QStringLiteral("Подключите переходник USB–COM; если он подключён, а порта нет — система не знает "
                                      "переходник (см. вывод dmesg).")});
        return;
    }
    const std::optional<unsigned> dialout = GroupId(input.root, QStringLiteral("dialout"));
    // inDialout is false when the group file has no dialout line.
    const bool inDialout =
        dialout && std::find(input.groups.begin(), input.groups.end(), *dialout) != input.groups.end();
    // /proc is scanned once before the loop; each port looks up its canonical path in the result.
    const std::map<QString, std::vector<Process>> open = OpenFiles(input.root);
    for (const DiagnosisPort& port : input.ports) {
        const QString topic = QStringLiteral("COM%1").arg(port.number);
        const QFileInfo file(port.device);
        const auto held = open.find(file.canonicalFilePath());
        // Being held by another process is checked first, so a busy port is reported busy even
        // when its permissions are fine. An empty canonical path, as for a missing device, never
        // counts as held.
        if (held != open.end() && !file.canonicalFilePath().isEmpty()) {
            out.push_back({topic, false, QStringLiteral("%1: занят другой программой: %2").arg(port.device, Named(held->second)),
                           QStringLiteral("Закройте эту программу (или остановите её службу) и повторите чтение.")});
        } else if (MayReadWrite(file, input)) {
            out.push_back({topic, true, QStringLiteral("%1: есть, открыть можно").arg(port.device), {}});
        } else if (!inDialout && dialout && file.groupId() == *dialout) {
            out.push_back({topic, false, QStringLiteral("%1: нет прав, пользователь не в группе dialout").arg(port.device),
                           QStringLiteral("Выполните sudo adduser $USER dialout и войдите в систему заново.")});
        } else {
            out.push_back({topic, false, QStringLiteral("%1: нет прав на чтение и запись").arg(port.device),
                           QStringLiteral("Попросите администратора дать права на это устройство.")});
        }
    }
}

void DataFolder(const DiagnosisInput& input, std::vector<Finding>& out) {
    const QFileInfo folder(input.dataFolder);
    // The folder passes only when it exists as a folder and is writable by this process.
    if (folder.isDir() && folder.isWritable())
        out.push_back({QStringLiteral("Папка данных"), true, QStringLiteral("%1: запись возможна").arg(input.dataFolder), {}});
    else
        out.push_back({QStringLiteral("Папка данных"), false,
                       QStringLiteral("%1: запись невозможна — настройки, журнал и протоколы связи не сохранятся")
                           .arg(input.dataFolder),
                       QStringLiteral("Освободите место на диске или дайте права на запись в эту папку.")});
}

}  // namespace

// The findings come out in the order of these calls, and each check adds at least one finding.
std::vector<Finding> DiagnoseLinks(const DiagnosisInput& input) {
    std::vector<Finding> findings;
    LibUsb(input, findings);
    Usb(input, findings);
    Serial(input, findings);
    DataFolder(input, findings);
    return findings;
}

// Each finding becomes a line such as "[!!] COM3: …", followed, when it has a fix, by an indented
// "Что сделать:" line. An empty list gives an empty string.
QString DiagnosisText(const std::vector<Finding>& findings) {
    QString text;
    for (const Finding& f : findings) {
        text += QStringLiteral("%1 %2: %3\n").arg(f.ok ? QStringLiteral("[ OK ]") : QStringLiteral("[!!]"), f.topic, f.verdict);
        if (!f.fix.isEmpty())
            text += QStringLiteral("       Что сделать: %1\n").arg(f.fix);
    }
    return text;
}
