#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// "Диагностика связи": what the program sees of its links on this computer,
// each finding with its verdict and, where something is wrong, the fix in
// plain words. Everything it reads comes through its input: the system's
// folders under a root ("/" on a real computer, a tree of files in a
// test), the user's groups, the ports, and what libusb did.

struct LibUsbProbe {
    bool loaded = false;
    QString path;              // the file it was loaded from
    std::optional<bool> opens; // the meter found and opened through libusb; nothing: not tried (not loaded)
};

struct DiagnosisPort {
    int number = 0;    // COMn
    QString device;    // the device behind it, a path under the root
};

struct DiagnosisInput {
    QString root = QStringLiteral("/");  // where /sys, /proc, /etc, /dev and /usr are
    unsigned uid = 0;
    std::vector<unsigned> groups;        // the user's group ids, the primary one among them
    LibUsbProbe libusb;
    std::vector<DiagnosisPort> ports;
    QString dataFolder;
};

struct Finding {
    QString topic;    // "libusb-0.1", "USB 03eb:0130", "COM3" ...
    bool ok = true;
    QString verdict;  // what was found
    QString fix;      // what to do, where something is wrong
};

std::vector<Finding> DiagnoseLinks(const DiagnosisInput& input);

// The findings as a text: one block a finding, "[ OK ]" or "[!!]" first.
QString DiagnosisText(const std::vector<Finding>& findings);
