// The fake libusb 0.1 through its C API, loaded by name as the program loads
// it (LD_LIBRARY_PATH names its folder), every call through dlsym with the
// real <usb.h> prototypes.

#include "protocol/MeterCommands.h"
#include "protocol/UsbAnswers.h"
#include "sim/GeneratedArchive.h"
#include "sim/GeneratedScreen.h"
#include "support/Bytes.h"
#include "support/ScopedProcessState.h"
#include "support/SimulatedUsbMeter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <usb.h>

#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Looks up the name in the loaded fake library as a pointer of type F, typed by the real <usb.h>
// prototype. It throws when the library lacks the name, so a missing export fails the fixture's
// construction instead of a later call through a null pointer.
template <class F>
F Resolve(const SimulatedUsbMeter& meter, const char* name) {
    F f = meter.Function<std::remove_pointer_t<F>>(name);
    if (!f)
        throw std::runtime_error(std::string("the fake libusb lacks ") + name);
    return f;
}

// Declares a member typed as a pointer to the <usb.h> function and initializes it from the library
// under the function's own name. The initializer reads meter, so meter must be bound before any
// member made by this macro.
#define VEL_USB(member, function) decltype(&::function) member = Resolve<decltype(&::function)>(meter, #function)

// The libusb calls of the loaded library.
struct UsbApi {
    // Keeps only a reference, so the meter must outlive this object. In SimUsb the meter is
    // declared before usb, so it is built first and destroyed last.
    explicit UsbApi(const SimulatedUsbMeter& m) : meter(m) {}

    // Declared before every VEL_USB member, so it is bound when their initializers call Resolve
    // with it.
    const SimulatedUsbMeter& meter;
    VEL_USB(init, usb_init);
    VEL_USB(find_busses, usb_find_busses);
    VEL_USB(find_devices, usb_find_devices);
    VEL_USB(get_busses, usb_get_busses);
    VEL_USB(open, usb_open);
    VEL_USB(close, usb_close);
    VEL_USB(device, usb_device);
    VEL_USB(set_configuration, usb_set_configuration);
    VEL_USB(claim_interface, usb_claim_interface);
    VEL_USB(release_interface, usb_release_interface);
    VEL_USB(bulk_write, usb_bulk_write);
    VEL_USB(bulk_read, usb_bulk_read);
    VEL_USB(control_msg, usb_control_msg);
    VEL_USB(reset, usb_reset);
    VEL_USB(strerror, usb_strerror);
};

#undef VEL_USB

// Addresses of the meter's two bulk endpoints: Out has the direction bit 0x80 clear, and In
// (number 2) has it set. TransfersGoToTheMetersEndpointsOnly shows that other endpoints are
// refused.
constexpr int Out = 0x01;
constexpr int In = 0x82;
// Fills the slack behind each read buffer. Any other value there after a read means the fake wrote
// past the length it was given.
constexpr std::uint8_t Guard = 0xEE;

// result is what usb_bulk_read returned: a byte count, or a negative errno value such as
// -ETIMEDOUT, -ENODEV or -EINVAL.
struct ReadResult {
    int result;
    ByteVector bytes;  // what the read copied: as many bytes as its result counts
};

// Three records as the meter holds them, byte for byte.
const ByteVector Record1 = Bytes({0x01, 0x00, 0x09, 0x05, 0x0E, 0x03, 0x03, 0x0B, 0x01, 0x00, 0xD9, 0x9A,
                                  0x12, 0x45, 0x00, 0x00, 0x00, 0x00, 0x48, 0xE1, 0xFA, 0x42, 0x00, 0x00});
const ByteVector Record2 = Bytes({0x02, 0x00, 0x00, 0x1E, 0x09, 0x15, 0x0C, 0x0C, 0x02, 0x00, 0x00, 0x48,
                                  0x03, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xC1, 0x00, 0x00});
const ByteVector Record3 = Bytes({0x03, 0x00, 0xAA, 0x3B, 0x17, 0x1F, 0x0C, 0x18, 0x10, 0x7F, 0x00, 0x68,
                                  0xF8, 0x44, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x3F, 0x05, 0x06});

// Concatenates the pieces in order, and an empty list gives an empty vector. Used to build an
// archive file of records placed back to back.
ByteVector Join(std::initializer_list<ByteVector> pieces) {
    ByteVector all;
    for (const ByteVector& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

bool Contains(const char* text, const char* part) {
    return std::string(text).find(part) != std::string::npos;
}

// Whole milliseconds since start, truncated, measured on the steady clock so that a change of
// wall-clock time cannot upset the timing checks.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each test gets a fresh SimulatedUsbMeter with the fake library loaded. Handles opened through
// Open and not closed through Close are closed in TearDown, so an assertion that ends a test early
// leaves no handle counted by OpenHandles.
class SimUsb : public ::testing::Test {
protected:
    // Closes only the handles still in open_. Close removes a handle before closing it, so no
    // handle is closed twice, which the fake aborts on (see MisuseOfAHandleAborts).
    void TearDown() override {
        for (usb_dev_handle* h : open_)
            usb.close(h);
    }

    // What a program does to find the meter: the finds, then the bus's
    // devices in list order.
    std::vector<struct usb_device*> Walk() {
        // The order matters: get_busses returns no bus before the first find_busses, and a bus
        // lists no devices before the first find_devices.
        usb.init();
        usb.find_busses();
        usb.find_devices();
        return Listed();
    }

    // The devices as the bus lists them now, without a find.
    std::vector<struct usb_device*> Listed() {
        std::vector<struct usb_device*> devices;
        // Walks the library's linked lists of busses and their devices. The structures belong to
        // the library and stay as the last find left them, even after a meter is unplugged.
        for (usb_bus* bus = usb.get_busses(); bus; bus = bus->next)
            for (struct usb_device* d = bus->devices; d; d = d->next)
                devices.push_back(d);
        return devices;
    }

    static bool IsMeter(const struct usb_device* d) {
        // The ids the fake gives its meter descriptors. The hub listed first never matches.
        return d->descriptor.idVendor == 0x03EB && d->descriptor.idProduct == 0x0130;
    }

    // Returns nullptr when no listed device is a meter, for example with VELSIM_ABSENT set before
    // the walk.
    struct usb_device* FirstMeter() {
        for (struct usb_device* d : Walk())
            if (IsMeter(d))
                return d;
        return nullptr;
    }

    // Opened here, closed when the test ends unless the test closes it.
    usb_dev_handle* Open(struct usb_device* d) {
        // A null handle is not recorded, so TearDown never passes it to close.
        usb_dev_handle* h = usb.open(d);
        if (h)
            open_.push_back(h);
        return h;
    }
    void Close(usb_dev_handle* h) {
        // Forgets the handle before closing it, so TearDown does not close it a second time even
        // when the expectation on the result fails.
        std::erase(open_, h);
        EXPECT_EQ(usb.close(h), 0);
    }

    // Throws instead of returning null, so a test cannot go on with a missing handle. gtest
    // reports the exception as a failure of that test.
    usb_dev_handle* OpenMeter() {
        struct usb_device* d = FirstMeter();
        if (!d)
            throw std::runtime_error("no meter on the bus");
        usb_dev_handle* h = Open(d);
        if (!h)
            throw std::runtime_error("the meter does not open");
        return h;
    }

    int Write(usb_dev_handle* h, const CommandCode& command) {
        // Exactly two bytes are sent, the size of a command code. The time-out is 1000 ms.
        return usb.bulk_write(h, Out, reinterpret_cast<const char*>(command.data()), 2, 1000);
    }

    // One bulk read into a buffer of size bytes with guard bytes behind it,
    // which must come back untouched.
    ReadResult Read(usb_dev_handle* h, int size, int timeout = 1000, int endpoint = In) {
        // The buffer holds size bytes plus 16 guard bytes, and the read is told only size. Every
        // byte from index size onward must still be Guard afterwards.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 16, static_cast<char>(Guard));
        const int result = usb.bulk_read(h, endpoint, buffer.data(), size, timeout);
        for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(buffer[i]), Guard) << "written past the buffer at " << i;
        // A negative result copies nothing, so bytes is empty on any error.
        const int copied = std::max(result, 0);
        return {result, ByteVector(buffer.begin(), buffer.begin() + copied)};
    }

    // Reads every expected part with a buffer of exactly its size, as the USB
    // worker does, then finds nothing more.
    void ExpectParts(usb_dev_handle* h, const std::vector<ByteVector>& parts) {
        // Each read gets a buffer of exactly the part's length. Since every read takes one whole
        // part, a part of the wrong length shows up as a wrong result here.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ReadResult r = Read(h, static_cast<int>(parts[i].size()));
            ASSERT_EQ(r.result, static_cast<int>(parts[i].size())) << "part " << i;
            EXPECT_EQ(r.bytes, parts[i]) << "part " << i;
        }
        // The last read waits only 50 ms and must time out; any further part would be returned
        // instead of -ETIMEDOUT.
        EXPECT_EQ(Read(h, 256, 50).result, -ETIMEDOUT) << "nothing after the last part";
    }

    // Writes the bytes to a file in the fixture's temporary directory and returns its path, for a
    // setting such as VELSIM_ARCHIVE. The directory goes away with the fixture.
    std::string WriteFile(const char* name, const ByteVector& bytes) {
        EXPECT_TRUE(dir_.isValid());
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile file(path);
        // These are expectations, not assertions: a failure is reported, but the path is still
        // returned and the test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }

    // Declared before usb, so it is constructed first; UsbApi resolves all its members from it.
    SimulatedUsbMeter meter;
    UsbApi usb{meter};

private:
    // Handles opened through Open and not yet closed through Close.
    std::vector<usb_dev_handle*> open_;
    QTemporaryDir dir_;
};

TEST_F(SimUsb, BusWalkFindsAHubThenTheMeterWithItsDescriptors) {
    usb.init();
    EXPECT_EQ(usb.get_busses(), nullptr) << "no bus before the first find";
    // Each find returns how many busses or devices changed since the last find: one new bus, then
    // none the second time.
    EXPECT_EQ(usb.find_busses(), 1);
    EXPECT_EQ(usb.find_busses(), 0);
    usb_bus* bus = usb.get_busses();
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->dirname, "001");
    EXPECT_EQ(bus->next, nullptr);
    EXPECT_EQ(bus->devices, nullptr) << "no devices before the first device find";

    // Two new devices, the hub and the meter, then no change on the second find.
    EXPECT_EQ(usb.find_devices(), 2);
    EXPECT_EQ(usb.find_devices(), 0);
    const std::vector<struct usb_device*> devices = Listed();
    ASSERT_EQ(devices.size(), 2u);

    const struct usb_device* hub = devices[0];
    EXPECT_EQ(hub->descriptor.idVendor, 0x1D6B);
    EXPECT_EQ(hub->descriptor.idProduct, 0x0002);
    EXPECT_EQ(hub->descriptor.bDeviceClass, USB_CLASS_HUB);
    // The hub comes first in the list and is also the bus's root device.
    EXPECT_EQ(bus->root_dev, hub);

    const struct usb_device* m = devices[1];
    EXPECT_EQ(m->descriptor.bLength, USB_DT_DEVICE_SIZE);
    EXPECT_EQ(m->descriptor.bDescriptorType, USB_DT_DEVICE);
    EXPECT_EQ(m->descriptor.idVendor, 0x03EB);
    EXPECT_EQ(m->descriptor.idProduct, 0x0130);
    EXPECT_EQ(m->descriptor.bNumConfigurations, 1);
    EXPECT_STREQ(m->filename, "002");
    EXPECT_EQ(m->devnum, 2);
    EXPECT_EQ(m->bus, bus);
    EXPECT_EQ(m->prev, hub);
    EXPECT_EQ(hub->next, m);
    EXPECT_EQ(hub->prev, nullptr);

    ASSERT_NE(m->config, nullptr);
    const usb_config_descriptor& config = m->config[0];
    EXPECT_EQ(config.bConfigurationValue, 1);
    ASSERT_EQ(config.bNumInterfaces, 1);
    ASSERT_EQ(config.interface[0].num_altsetting, 1);
    const usb_interface_descriptor& setting = config.interface[0].altsetting[0];
    ASSERT_EQ(setting.bNumEndpoints, 2);
    EXPECT_EQ(setting.endpoint[0].bEndpointAddress, Out);
    EXPECT_EQ(setting.endpoint[1].bEndpointAddress, In);
    for (int e = 0; e < 2; ++e)
        EXPECT_EQ(setting.endpoint[e].bmAttributes & USB_ENDPOINT_TYPE_MASK, USB_ENDPOINT_TYPE_BULK);
    // The total length covers the configuration descriptor, its one interface and its two
    // endpoints: the four descriptor sizes added together.
    EXPECT_EQ(config.wTotalLength, USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE + 2 * USB_DT_ENDPOINT_SIZE);

    usb_dev_handle* h = Open(devices[1]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(usb.device(h), devices[1]);
    // DeviceOf maps a handle back to its device and gives the same answer as usb_device.
    EXPECT_EQ(meter.DeviceOf(h), devices[1]);
    EXPECT_EQ(usb.set_configuration(h, 1), 0);
    EXPECT_EQ(usb.claim_interface(h, 0), 0);
    EXPECT_EQ(usb.release_interface(h, 0), 0);
}

TEST_F(SimUsb, EachCommandIsAnsweredPartByPartByteForByte) {
    // The archive file holds the three records back to back, and the meter serves them in that
    // order.
    meter.Set("VELSIM_ARCHIVE", WriteFile("three.Vel", Join({Record1, Record2, Record3})));
    meter.Set("VELSIM_IDENT", "Плотномер №7");
    // A 5 ms latency makes each answer due shortly after its command, well within the 1000 ms
    // reads.
    meter.Set("VELSIM_LATENCY", "5");
    usb_dev_handle* h = OpenMeter();

    struct Case {
        const char* name;
        CommandCode command;
        std::vector<ByteVector> parts;
    };
    const ByteVector ident = Bytes({0xCF, 0xEB, 0xEE, 0xF2, 0xED, 0xEE, 0xEC, 0xE5, 0xF0, 0x20, 0xB9, 0x37});
    // Every answer starts with a length part: 0x0C announces the 12 bytes of ident, and 0x02 the
    // 2-byte count. The record header carries the record count 3 and the record size 0x18 = 24,
    // and one part per record follows it.
    const Case cases[] = {
        {"ident", IdentCommand, {Bytes({0x0C, 0x00, 0x00, 0x00}), ident}},
        {"count", CountCommand, {Bytes({0x02, 0x00, 0x00, 0x00}), Bytes({0x03, 0x00})}},
        {"record", RecordCommand,
         {Bytes({0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}), Record1, Record2, Record3}},
        {"screen", ScreenCommand, {Bytes({0x80, 0x25, 0x00, 0x00}), GenerateScreenImage()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(h, c.command), 2);
        ExpectParts(h, c.parts);
        // Taken counts the commands of each name the meter has answered. It is 1 here because each
        // case sends its command once.
        EXPECT_EQ(meter.Taken(c.name), 1);
    }
    // An unknown command name gives -1, not 0.
    EXPECT_EQ(meter.Taken("bogus"), -1);

    // Anything but a command: taken as written, never answered.
    const char junk[] = {0x01, static_cast<char>(0xFE), 0x00};
    // The write reports all 3 bytes as sent. Still, the 100 ms read gets nothing and no command
    // count moves.
    EXPECT_EQ(usb.bulk_write(h, Out, junk, 3, 1000), 3);
    EXPECT_EQ(Read(h, 64, 100).result, -ETIMEDOUT);
    EXPECT_EQ(meter.Taken("ident"), 1);
}

TEST_F(SimUsb, PluggingAndUnpluggingCountInFindDevices) {
    struct usb_device* first = FirstMeter();
    ASSERT_NE(first, nullptr);
    usb_dev_handle* h = Open(first);
    ASSERT_NE(h, nullptr);
    // The count answer is queued on h when the meter goes away.
    ASSERT_EQ(Write(h, CountCommand), 2);

    // Unplugging acts at once on open and on the handles, but the device list changes only at the
    // next find_devices.
    meter.Set("VELSIM_ABSENT", "1");
    // The list is the one of the last find, but the meter is gone.
    EXPECT_EQ(Listed().size(), 2u);
    // The usb_device found before the unplug no longer opens.
    EXPECT_EQ(usb.open(first), nullptr);
    EXPECT_EQ(Read(h, 4).result, -ENODEV) << "the queued answer went with the meter";
    EXPECT_EQ(Write(h, CountCommand), -ENODEV);
    EXPECT_EQ(usb.set_configuration(h, 1), -ENODEV);
    EXPECT_EQ(usb.claim_interface(h, 0), -ENODEV);
    // strerror describes the last failure, here -ENODEV.
    EXPECT_TRUE(Contains(usb.strerror(), "No such device")) << usb.strerror();

    // One change is counted, the meter's removal; only the hub is left.
    EXPECT_EQ(usb.find_devices(), 1);
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_FALSE(IsMeter(Listed()[0]));
    // Setting VELSIM_ABSENT to 1 again while the meter is already gone changes nothing, so the
    // find counts 0.
    meter.Set("VELSIM_ABSENT", "1");
    EXPECT_EQ(usb.find_devices(), 0);

    // Plugged in again: a new device, the old handle stays dead.
    meter.Set("VELSIM_ABSENT", "0");
    // Counted as one change. The meter returns as a new usb_device with another filename, so a
    // program has to open it again.
    EXPECT_EQ(usb.find_devices(), 1);
    const std::vector<struct usb_device*> again = Listed();
    ASSERT_EQ(again.size(), 2u);
    ASSERT_TRUE(IsMeter(again[1]));
    EXPECT_NE(again[1], first);
    EXPECT_STRNE(again[1]->filename, "002");
    EXPECT_EQ(Write(h, CountCommand), -ENODEV);
    usb_dev_handle* fresh = Open(again[1]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Write(fresh, CountCommand), 2);
    EXPECT_EQ(Read(fresh, 4).result, 4);

    // A second meter plugged in, then both taken away at once.
    meter.Set("VELSIM_METERS", "2");
    // VELSIM_METERS 2 adds a second meter: one change, three devices.
    EXPECT_EQ(usb.find_devices(), 1);
    EXPECT_EQ(Listed().size(), 3u);
    meter.Set("VELSIM_ABSENT", "1");
    // Both meters go at once, and both removals are counted.
    EXPECT_EQ(usb.find_devices(), 2);
    EXPECT_EQ(Read(fresh, 4).result, -ENODEV);

    // Handles whose meter has gone stay counted until they are closed.
    EXPECT_EQ(meter.OpenHandles(), 2);
    Close(h);
    Close(fresh);
    EXPECT_EQ(meter.OpenHandles(), 0);
}

// A meter unplugged in the middle of its records, at the part the plan says.
TEST_F(SimUsb, AMeterUnpluggedAfterARecordIsGoneFromTheNextRead) {
    meter.Set("VELSIM_LATENCY", "0");
    meter.Set("VELSIM_RECORDS", "3");
    // The fault takes the meter away after the first record part of the record answer: the header
    // and one record come, then -ENODEV.
    meter.Set("VELSIM_FAULTS", "record:unplug-after=1");
    usb_dev_handle* h = OpenMeter();
    // With VELSIM_RECORDS 3 and no archive set, the meter serves these generated records.
    const std::vector<DeviceRecord> records = GenerateRecords(3);
    ASSERT_EQ(Write(h, RecordCommand), 2);
    EXPECT_EQ(Read(h, 8).bytes, Bytes({0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Read(h, 24).bytes, Bytes(records[0]));
    EXPECT_EQ(Read(h, 24).result, -ENODEV);
    EXPECT_EQ(Write(h, RecordCommand), -ENODEV);
    // Only the hub is left, so the unplug is the one change counted.
    EXPECT_EQ(usb.find_devices(), 1);
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_FALSE(IsMeter(Listed()[0]));
    Close(h);
}

// Waits are real time; the margins allow a slow shared machine.
TEST_F(SimUsb, ReadsWaitForTheirPartWithinTheTimeOutOrTimeOut) {
    usb_dev_handle* h = OpenMeter();

    // Before any failure, strerror reads "No error".
    EXPECT_STREQ(usb.strerror(), "No error");
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Read(h, 64, 500).result, -ETIMEDOUT) << "nothing asked, nothing comes";
    EXPECT_TRUE(Contains(usb.strerror(), "timed out")) << usb.strerror();
    // At least 450 ms of the 500 ms time-out must have passed, and at most 3000 ms, which allows
    // for a loaded machine.
    EXPECT_GE(MsSince(start), 450);
    EXPECT_LE(MsSince(start), 3000);

    // The answer is due after 600 ms: a shorter time-out leaves it queued.
    meter.Set("VELSIM_LATENCY", "600");
    const Clock::time_point written = Clock::now();
    ASSERT_EQ(Write(h, IdentCommand), 2);
    start = Clock::now();
    // The 200 ms read ends before the 600 ms latency. The answer stays queued, and the next read
    // gets it.
    EXPECT_EQ(Read(h, 4, 200).result, -ETIMEDOUT);
    EXPECT_GE(MsSince(start), 180);
    const ReadResult length = Read(h, 4, 3000);
    EXPECT_EQ(length.result, 4);
    // Measured from before the write, the 4-byte length arrives no earlier than about 600 ms after
    // the command.
    EXPECT_GE(MsSince(written), 550);
    EXPECT_LE(MsSince(written), 3000);
    start = Clock::now();
    // The part after the length has no latency of its own. DeviceIdentMaxLength is the buffer
    // size, and the read must return within 400 ms.
    EXPECT_GT(Read(h, DeviceIdentMaxLength, 3000).result, 0) << "the text follows at once";
    EXPECT_LE(MsSince(start), 400);

    // A time-out of 0 waits for as long as it takes.
    meter.Set("VELSIM_LATENCY", "300");
    ASSERT_EQ(Write(h, CountCommand), 2);
    start = Clock::now();
    // With a time-out of 0, the read waits the whole 300 ms latency instead of giving up at once.
    EXPECT_EQ(Read(h, 4, 0).result, 4);
    EXPECT_GE(MsSince(start), 250);
}

TEST_F(SimUsb, InstantTimeOutsSkipTheWaitOnlyWhenNothingIsOnItsWay) {
    // With instant time-outs, a read with nothing queued or due returns -ETIMEDOUT at once instead
    // of after its 5000 ms; the test allows up to 2500 ms.
    meter.Set("VELSIM_INSTANT_TIMEOUTS", "1");
    meter.Set("VELSIM_LATENCY", "300");
    usb_dev_handle* h = OpenMeter();

    Clock::time_point start = Clock::now();
    EXPECT_EQ(Read(h, 64, 5000).result, -ETIMEDOUT) << "nothing asked, nothing comes";
    EXPECT_LE(MsSince(start), 2500);

    ASSERT_EQ(Write(h, CountCommand), 2);
    start = Clock::now();
    // An answer still due is waited for, about 300 ms here, even with instant time-outs.
    EXPECT_EQ(Read(h, 4, 5000).result, 4) << "an answer still due is waited for";
    EXPECT_GE(MsSince(start), 250);
    // The count's 2-byte part follows at once; after it nothing is due, so the next read returns
    // at once.
    EXPECT_EQ(Read(h, 2, 5000).result, 2);
    start = Clock::now();
    EXPECT_EQ(Read(h, 64, 5000).result, -ETIMEDOUT) << "after the last part";
    EXPECT_LE(MsSince(start), 2500);
}

TEST_F(SimUsb, EachPartIsOneReadWhateverTheBuffer) {
    meter.Set("VELSIM_LATENCY", "0");
    usb_dev_handle* h = OpenMeter();

    // Longer than the buffer: what fits is taken, the rest of the part lost.
    meter.Set("VELSIM_IDENT", "ABCDEF");
    ASSERT_EQ(Write(h, IdentCommand), 2);
    // The length part of "ABCDEF" is four bytes, but the buffer takes two. The two that fit, 0x06
    // 0x00, come back, and the other two bytes of that part are lost.
    ReadResult r = Read(h, 2);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.bytes, Bytes({0x06, 0x00}));
    r = Read(h, 64);
    EXPECT_EQ(r.result, 6) << "the next read takes the next part";
    EXPECT_EQ(r.bytes, Bytes({'A', 'B', 'C', 'D', 'E', 'F'}));

    // Shorter than the buffer: the part alone.
    ASSERT_EQ(Write(h, RecordCommand), 2);
    // RecordBufferSize is larger than both the 8-byte header and a 24-byte record, yet each read
    // returns exactly one part.
    ASSERT_EQ(Read(h, RecordBufferSize).result, 8);
    r = Read(h, RecordBufferSize);
    EXPECT_EQ(r.result, 24);
    EXPECT_EQ(r.bytes, Bytes(GenerateRecords(1)[0]));

    // An empty part is one read of 0 bytes.
    meter.Set("VELSIM_IDENT", "");
    // Only the header and the first record were read. usb_reset drops the parts still queued, so
    // they cannot come before the next ident answer.
    EXPECT_EQ(usb.reset(h), 0) << "throws away the records not read";
    ASSERT_EQ(Write(h, IdentCommand), 2);
    // An empty ident gives a length part of zeros and then a part of 0 bytes. That part is read as
    // a result of 0, not as a time-out.
    ExpectParts(h, {Bytes({0x00, 0x00, 0x00, 0x00}), {}});

    // A short answer ends inside a part.
    meter.Set("VELSIM_FAULTS", "ident:short=2");
    ASSERT_EQ(Write(h, IdentCommand), 2);
    ExpectParts(h, {Bytes({0x00, 0x00})});
}

TEST_F(SimUsb, TransfersGoToTheMetersEndpointsOnly) {
    meter.Set("VELSIM_LATENCY", "0");
    const std::vector<struct usb_device*> devices = Walk();
    ASSERT_EQ(devices.size(), 2u);
    usb_dev_handle* hub = Open(devices[0]);
    usb_dev_handle* h = Open(devices[1]);
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(h, nullptr);

    const char count[] = {0x02, static_cast<char>(0xFD)};
    // Each of these is refused with -EINVAL before the meter sees it: a write to OUT endpoint
    // 0x02, which the meter lacks, a write to an IN address, a negative length, and a write on the
    // hub's handle. So count stays 0.
    EXPECT_EQ(usb.bulk_write(h, 0x02, count, 2, 100), -EINVAL);
    EXPECT_EQ(usb.bulk_write(h, 0x81, count, 2, 100), -EINVAL);
    EXPECT_EQ(usb.bulk_write(h, Out, count, -1, 100), -EINVAL);
    EXPECT_EQ(usb.bulk_write(hub, Out, count, 2, 100), -EINVAL);
    // Reads from endpoint 0x81 and reads on the hub's handle are refused the same way.
    EXPECT_EQ(Read(h, 4, 100, 0x81).result, -EINVAL);
    EXPECT_EQ(Read(hub, 4, 100).result, -EINVAL);
    EXPECT_EQ(meter.Taken("count"), 0);
    EXPECT_TRUE(Contains(usb.strerror(), "endpoint")) << usb.strerror();

    // libusb 0.1 sets the direction bit of a read's endpoint itself.
    ASSERT_EQ(usb.bulk_write(h, Out, count, 2, 100), 2);
    // A read on 0x02 reaches In at 0x82, because the direction bit is added for reads.
    EXPECT_EQ(Read(h, 4, 1000, 0x02).result, 4);

    char buffer[8] = {};
    // control_msg is exported by the full library but only returns -ENOSYS.
    EXPECT_EQ(usb.control_msg(h, 0xC0, 0x01, 0, 0, buffer, 8, 100), -ENOSYS) << "not simulated, harmless";
}

TEST_F(SimUsb, SettingsChangeTheMeterFromTheNextCommand) {
    meter.Set("VELSIM_LATENCY", "0");
    meter.Set("VELSIM_RECORDS", "3");
    // Two fault rules separated by ';'. "count@2" acts on the second count command only and makes
    // its length part read 4. "record:timeout-after=1" ends every record answer after its first
    // record.
    meter.Set("VELSIM_FAULTS", "count@2:length=4; record:timeout-after=1");
    usb_dev_handle* h = OpenMeter();
    const std::vector<DeviceRecord> records = GenerateRecords(3);
    const ByteVector header = Bytes({0x03, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00});

    ASSERT_EQ(Write(h, CountCommand), 2);
    ExpectParts(h, {Bytes({0x02, 0x00, 0x00, 0x00}), Bytes({0x03, 0x00})});
    ASSERT_EQ(Write(h, CountCommand), 2);
    ExpectParts(h, {Bytes({0x04, 0x00, 0x00, 0x00}), Bytes({0x03, 0x00})});
    ASSERT_EQ(Write(h, RecordCommand), 2);
    // Only the header and the first record come; ExpectParts' closing read then times out.
    ExpectParts(h, {header, Bytes(records[0])});

    // Refused: the plan in force stays.
    EXPECT_FALSE(meter.TrySet("VELSIM_FAULTS", "record:bogus"));
    EXPECT_FALSE(meter.TrySet("VELSIM_NO_SUCH_SETTING", "1"));
    EXPECT_FALSE(meter.TrySet(nullptr, "1"));
    EXPECT_THROW(meter.Set("VELSIM_RECORDS", "many"), std::runtime_error);
    ASSERT_EQ(Write(h, RecordCommand), 2);
    ExpectParts(h, {header, Bytes(records[0])});

    // Back to the default: no faults.
    meter.Set("VELSIM_FAULTS", nullptr);
    ASSERT_EQ(Write(h, RecordCommand), 2);
    ExpectParts(h, {header, Bytes(records[0]), Bytes(records[1]), Bytes(records[2])});

    // VELSIM_COUNT changes only the number the count answer reports, 7, while the record header
    // still says 3 records. VELSIM_RECORD_SIZE 30 pads each record with zeros to 30 bytes and
    // makes the header's size field 0x1E.
    meter.Set("VELSIM_COUNT", "7");
    meter.Set("VELSIM_RECORD_SIZE", "30");
    ASSERT_EQ(Write(h, CountCommand), 2);
    ExpectParts(h, {Bytes({0x02, 0x00, 0x00, 0x00}), Bytes({0x07, 0x00})});
    ASSERT_EQ(Write(h, RecordCommand), 2);
    ByteVector padded = Bytes(records[0]);
    padded.resize(30, 0x00);
    const ReadResult head = Read(h, 8);
    EXPECT_EQ(head.bytes, Bytes({0x03, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Read(h, 30).bytes, padded);
    // Three count commands and four record commands have been answered so far in this test.
    EXPECT_EQ(meter.Taken("count"), 3);
    EXPECT_EQ(meter.Taken("record"), 4);

    // What selecting the configuration and claiming the interface return.
    EXPECT_EQ(usb.set_configuration(h, 1), 0);
    // These settings choose what set_configuration and claim_interface return. -16 is -EBUSY,
    // which strerror names as "Device or resource busy".
    meter.Set("VELSIM_CONFIG_RESULT", "-16");
    EXPECT_EQ(usb.set_configuration(h, 1), -16);
    EXPECT_EQ(usb.claim_interface(h, 0), 0);
    meter.Set("VELSIM_CLAIM_RESULT", "-16");
    EXPECT_EQ(usb.claim_interface(h, 0), -16);
    EXPECT_TRUE(Contains(usb.strerror(), "Device or resource busy")) << usb.strerror();
    meter.Set("VELSIM_CONFIG_RESULT", nullptr);
    // With its setting removed, set_configuration returns 0 again.
    EXPECT_EQ(usb.set_configuration(h, 1), 0);
}

TEST_F(SimUsb, TwoMetersEachAnswerOnTheirOwn) {
    meter.Set("VELSIM_METERS", "2");
    meter.Set("VELSIM_LATENCY", "0");
    const std::vector<struct usb_device*> devices = Walk();
    ASSERT_EQ(devices.size(), 3u);
    ASSERT_TRUE(IsMeter(devices[1]));
    ASSERT_TRUE(IsMeter(devices[2]));
    EXPECT_STREQ(devices[1]->filename, "002");
    EXPECT_STREQ(devices[2]->filename, "003");

    usb_dev_handle* first = Open(devices[1]);
    usb_dev_handle* second = Open(devices[2]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(meter.DeviceOf(second), devices[2]);
    ASSERT_EQ(Write(second, CountCommand), 2);
    // The count command went to the second meter's handle, so the first handle's read times out.
    EXPECT_EQ(Read(first, 4, 100).result, -ETIMEDOUT);
    EXPECT_EQ(Read(second, 4).result, 4);
    EXPECT_EQ(meter.OpenHandles(), 2);
}

TEST_F(SimUsb, HandlesAreCountedAndAStaleDeviceDoesNotOpen) {
    struct usb_device* d = FirstMeter();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(meter.OpenHandles(), 0);
    // One device opened twice gives two distinct handles, and both are counted.
    usb_dev_handle* a = Open(d);
    usb_dev_handle* b = Open(d);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(meter.OpenHandles(), 2);
    Close(a);
    EXPECT_EQ(meter.OpenHandles(), 1);
    Close(b);
    EXPECT_EQ(meter.OpenHandles(), 0);

    // A zeroed usb_device that is not in the fake's lists does not open and adds no handle.
    struct usb_device unknown{};
    EXPECT_EQ(usb.open(&unknown), nullptr);
    EXPECT_EQ(meter.OpenHandles(), 0);
}

// Mistakes a program must never make end it at once, with a message saying which.
TEST_F(SimUsb, MisuseOfAHandleAborts) {
    // The threadsafe style runs each death statement in a freshly started test binary instead of a
    // fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void()> misuse;
        const char* message;
    };
    const Case cases[] = {
        {"closed twice",
         [this] {
             usb_dev_handle* h = usb.open(FirstMeter());
             usb.close(h);
             usb.close(h);
         },
         "usb_close.*closed twice"},
        {"a read on a closed handle",
         [this] {
             usb_dev_handle* h = usb.open(FirstMeter());
             usb.close(h);
             char buffer[4];
             usb.bulk_read(h, In, buffer, 4, 100);
         },
         "usb_bulk_read.*closed"},
        {"a write on a closed handle",
         [this] {
             usb_dev_handle* h = usb.open(FirstMeter());
             usb.close(h);
             Write(h, IdentCommand);
         },
         "usb_bulk_write.*closed"},
        {"a handle never opened",
         [this] {
             // Zeroed, aligned memory that usb_open never returned; closing it must abort with the
             // "not a handle" message.
             alignas(16) char notAHandle[64] = {};
             usb.close(reinterpret_cast<usb_dev_handle*>(notAHandle));
         },
         "usb_close.*not a handle"},
        {"no handle", [this] { usb.set_configuration(nullptr, 1); }, "usb_set_configuration.*NULL"},
    };
    // Each pattern must match the fake's message on stderr, which names the call and the mistake.
    for (const Case& c : cases)
        EXPECT_DEATH(c.misuse(), c.message) << c.what;
}

// A read waiting for its part returns as soon as the meter goes, whoever
// takes it away, not when its time-out ends.
TEST_F(SimUsb, UnpluggingOrAResetWakesAWaitingRead) {
    struct Case {
        const char* what;
        std::function<void(SimulatedUsbMeter&)> takeAway;
    };
    const Case cases[] = {
        {"unplugged", [](SimulatedUsbMeter& m) { m.Set("VELSIM_ABSENT", "1"); }},
        {"bus reset", [](SimulatedUsbMeter& m) { m.Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each case, so the second case gets a fresh bus and settings after the first
        // one unplugged the meter.
        meter.Reset();
        // A 20000 ms latency keeps the answer far off, so the 10000 ms read below is surely still
        // waiting when the meter goes.
        meter.Set("VELSIM_LATENCY", "20000");
        usb_dev_handle* h = OpenMeter();
        ASSERT_EQ(Write(h, IdentCommand), 2);
        const Clock::time_point start = Clock::now();
        std::future<int> read = std::async(std::launch::async, [this, h] {
            char buffer[4];
            return usb.bulk_read(h, In, buffer, 4, 10000);
        });
        // Gives the read on the other thread time to begin its wait before the meter is taken
        // away.
        std::this_thread::sleep_for(200ms);
        c.takeAway(meter);
        // Ready within 5 s means the wait ended when the meter went, not at the read's 10 s
        // time-out.
        ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(read.get(), -ENODEV);
        EXPECT_LE(MsSince(start), 5000);
        Close(h);
    }
}

TEST_F(SimUsb, AResetStartsAFreshBusAndForgetsTheSettings) {
    meter.Set("VELSIM_RECORDS", "3");
    meter.Set("VELSIM_LATENCY", "0");
    usb_dev_handle* old = OpenMeter();
    ASSERT_EQ(Write(old, CountCommand), 2);

    meter.Reset();
    // Reset clears the command counts and the bus: get_busses is null until the next find, which
    // finds the bus and both devices again.
    EXPECT_EQ(meter.Taken("count"), 0);
    EXPECT_EQ(usb.get_busses(), nullptr);
    EXPECT_EQ(usb.find_busses(), 1);
    EXPECT_EQ(usb.find_devices(), 2);
    // The old handle is still counted among the open handles.
    EXPECT_EQ(Write(old, CountCommand), -ENODEV) << "the old handle stays valid, its meter is gone";
    EXPECT_EQ(meter.OpenHandles(), 1);

    usb_dev_handle* h = Open(Listed().at(1));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Write(h, CountCommand), 2);
    // The settings are gone, so the count answer reports 0x0A = 10 records instead of the 3 set
    // before the reset.
    ExpectParts(h, {Bytes({0x02, 0x00, 0x00, 0x00}), Bytes({0x0A, 0x00})});
    Close(old);
    // Closing the old handle leaves only h counted.
    EXPECT_EQ(meter.OpenHandles(), 1);
}

TEST_F(SimUsb, TheEnvironmentBuildsTheMeterAndABadValueIsReportedOnce) {
    ScopedProcessState state;
    state.SetEnvironment("VELSIM_RECORDS", QByteArray("4"));
    state.SetEnvironment("VELSIM_LATENCY", QByteArray("soon"));
    state.SetEnvironment("VELSIM_METERS", QByteArray("2"));
    // stderr is captured across two resets and a Set, each of which may read the environment
    // again. The bad VELSIM_LATENCY "soon" must be named in one message only.
    testing::internal::CaptureStderr();
    meter.Reset();
    meter.Reset();
    meter.Set("VELSIM_COUNT", "9");
    const std::string printed = testing::internal::GetCapturedStderr();
    std::size_t mentions = 0;
    for (std::size_t at = printed.find("VELSIM_LATENCY"); at != std::string::npos;
         at = printed.find("VELSIM_LATENCY", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << printed;

    const std::vector<struct usb_device*> devices = Walk();
    // VELSIM_METERS 2 from the environment gives the hub plus two meters.
    EXPECT_EQ(devices.size(), 3u);
    usb_dev_handle* h = OpenMeter();
    ASSERT_EQ(Write(h, RecordCommand), 2);
    const Clock::time_point start = Clock::now();
    // The header reports the environment's 4 records. The bad latency is ignored, so the answer
    // arrives within 1000 ms.
    EXPECT_EQ(Read(h, 8).bytes, Bytes({0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}));
    EXPECT_LE(MsSince(start), 1000) << "the default latency kept";

    // A setting made by call sits on top of the environment; taken back, the
    // environment's value is in force again.
    meter.Set("VELSIM_RECORDS", "1");
    meter.Set("VELSIM_RECORDS", nullptr);
    EXPECT_EQ(usb.reset(h), 0);
    ASSERT_EQ(Write(h, RecordCommand), 2);
    EXPECT_EQ(Read(h, 8).bytes, Bytes({0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}));
}

// ---- the libraries as files ----

const std::set<std::string> LibUsbFunctions = {
    "usb_bulk_read",
    "usb_bulk_write",
    "usb_claim_interface",
    "usb_clear_halt",
    "usb_close",
    "usb_control_msg",
    "usb_device",
    "usb_find_busses",
    "usb_find_devices",
    "usb_get_busses",
    "usb_get_descriptor",
    "usb_get_descriptor_by_endpoint",
    "usb_get_string",
    "usb_get_string_simple",
    "usb_init",
    "usb_interrupt_read",
    "usb_interrupt_write",
    "usb_open",
    "usb_release_interface",
    "usb_reset",
    "usb_resetep",
    "usb_set_altinterface",
    "usb_set_configuration",
    "usb_set_debug",
    "usb_strerror",
};
// The fake's own exports besides libusb's functions. Together with LibUsbFunctions they must make
// up all the full library defines.
const std::set<std::string> ControlFunctions = {
    "velsim_usb_set",
    "velsim_usb_reset",
    "velsim_usb_taken",
    "velsim_usb_open_handles",
};

// The names the library's dynamic symbol table defines, as nm lists them.
std::set<std::string> DefinedSymbols(const char* library) {
    // Runs nm -D --defined-only in POSIX format, where each line starts with the symbol name and a
    // space, so the first field of each line is taken. nm gets at most 30 s to finish.
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("--format=posix"), QString::fromLocal8Bit(library)});
    EXPECT_TRUE(nm.waitForFinished(30000)) << "nm " << library;
    EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    std::set<std::string> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            names.insert(line.split(' ').front().toStdString());
    return names;
}

TEST(FakeLibUsbFiles, ExportOnlyTheLibUsbFunctionsAndTheControls) {
    std::set<std::string> full = LibUsbFunctions;
    full.insert(ControlFunctions.begin(), ControlFunctions.end());
    // VEL_FAKE_LIBUSB and VEL_FAKE_LIBUSB_INCOMPLETE are the paths of the two built libraries. The
    // sets must match exactly, so an extra export fails as surely as a missing one.
    EXPECT_EQ(DefinedSymbols(VEL_FAKE_LIBUSB), full);

    std::set<std::string> incomplete = full;
    incomplete.erase("usb_control_msg");
    EXPECT_EQ(DefinedSymbols(VEL_FAKE_LIBUSB_INCOMPLETE), incomplete);
}

TEST(FakeLibUsbFiles, TheIncompleteVariantLacksUsbControlMsgAlone) {
    // The full one first: while a library of the soname is loaded, loading the
    // name finds that one (see the next test).
    SimulatedUsbMeter full;
    SimulatedUsbMeter incomplete(VEL_FAKE_LIBUSB_INCOMPLETE);
    for (const std::string& name : LibUsbFunctions) {
        EXPECT_NE(full.Symbol(name.c_str()), nullptr) << name;
        // Every libusb function must resolve in the incomplete library except usb_control_msg.
        EXPECT_EQ(incomplete.Symbol(name.c_str()) != nullptr, name != "usb_control_msg") << name;
    }
    // Different addresses for usb_init show that two separate libraries are loaded, not one
    // library found twice.
    EXPECT_NE(full.Symbol("usb_init"), incomplete.Symbol("usb_init")) << "two libraries, each with its bus";

    // Our own code inside stays out of sight.
    for (const char* internal : {"_ZN6velsim12SimulatedBus8InstanceEv", "DefaultSimulatorIdent"})
        EXPECT_EQ(full.Symbol(internal), nullptr) << internal;
}

// How a test makes the program find the incomplete library: load it by path
// first, and the program's load by name gets it.
TEST(FakeLibUsbFiles, WhileLoadedAloneTheIncompleteVariantIsWhatTheNameFinds) {
    SimulatedUsbMeter incomplete(VEL_FAKE_LIBUSB_INCOMPLETE);
    // A library of this soname is already loaded, so dlopen returns it instead of searching for a
    // file, and lookups then see the incomplete variant.
    void* byName = dlopen("libusb-0.1.so.4", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(byName, nullptr) << dlerror();
    EXPECT_EQ(dlsym(byName, "usb_control_msg"), nullptr);
    EXPECT_EQ(dlsym(byName, "usb_init"), incomplete.Symbol("usb_init"));
    // dlclose drops only this reference; incomplete keeps the library loaded.
    dlclose(byName);
}

}  // namespace
