/*
 * Builds the diagnosis input from the running process and the real system. User and group ids come
 * from getuid, getgroups and getgid. ProbeLibUsb loads libusb through LibUsbWin32, notes which
 * file the loader took, tries once to find the meter, then closes the device and the library. The
 * ports are the COM names SystemComPorts lists, each paired with its device under DataDir.
 */
#include "doctor/SystemDiagnosis.h"

#include "app/AppPaths.h"
#include "platform/ComPortList.h"
#include "transport/LibUsbWin32.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// The file the dynamic loader took the library from, while it is loaded.
QString LoadedFrom(const char* library) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so nothing new
    // is loaded, and dlclose only drops that extra reference.
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return {};
    link_map* map = nullptr;
    QString path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = QString::fromLocal8Bit(map->l_name);
    dlclose(handle);
    return path;
}

LibUsbProbe ProbeLibUsb() {
    LibUsbProbe probe;
    LibUsbWin32 usb;
    if (usb.Initialize() != 0)
        return probe;
    probe.loaded = true;
    probe.path = LoadedFrom(LibUsbWin32::DefaultLibraryFile);
    probe.opens = usb.FindDevice([](const QString&) {}) == 0;
    usb.CloseDevice();
    usb.CloseLibUsb();
    return probe;
}

}  // namespace

DiagnosisInput ThisComputer() {
    DiagnosisInput input;
    input.uid = getuid();
    // A call with size 0 asks only for the count. A negative count leaves the list empty.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) == count)
        input.groups.assign(groups.begin(), groups.end());
    input.groups.push_back(getgid());
    input.libusb = ProbeLibUsb();
    SystemComPorts ports([] { return DataDir; });
    for (const QString& name : ports.PresentPorts()) {
        // "COM3" without its first three letters gives 3.
        const int n = name.mid(3).toInt();
        input.ports.push_back({n, ComPortDevice(DataDir, n)});
    }
    input.dataFolder = DataDir;
    return input;
}
