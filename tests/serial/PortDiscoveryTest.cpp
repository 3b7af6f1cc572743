// The port search's candidates from what udev tells of the machine's terminals.
#include "PortDiscovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lw {
namespace {

// Builds a hardware terminal on the "serial" driver with the given UART type; the first test
// expects type 0 to count as a port without a UART and be left out, while type 4 is kept.
TtyDevice Uart(const std::string& node, int type)
{
    TtyDevice d;
    d.node = node;
    d.hardware = true;
    d.driver = "serial";
    d.uartType = type;
    return d;
}

// Every adapter built here carries the same USB identity, which the description test expects to
// see as manufacturer, product, vendor:product pair and serial number.
TtyDevice UsbAdapter(const std::string& node, const std::string& driver)
{
    TtyDevice d;
    d.node = node;
    d.hardware = true;
    d.driver = driver;
    d.usb = TtyDevice::Usb { "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI" };
    return d;
}

std::vector<std::string> Names(const std::vector<PortCandidate>& candidates)
{
    std::vector<std::string> names;
    for (const PortCandidate& c : candidates)
        names.push_back(c.name);
    return names;
}

TEST(PortDiscovery, UsbFirstThenSimulatorsThenOtherPortsWithoutTheUnusable)
{
    TtyDevice console = Uart("/dev/ttyS0", 4);
    console.console = true;
    TtyDevice virtualTerminal;
    virtualTerminal.node = "/dev/tty1";
    TtyDevice bluetooth;
    bluetooth.node = "/dev/rfcomm0";
    // A USB adapter without a device node is expected to be dropped as well, though the failure
    // message does not name it.
    TtyDevice noNode = UsbAdapter("", "ftdi_sio");

    const std::vector<TtyDevice> devices { console, Uart("/dev/ttyS1", 0), Uart("/dev/ttyS10", 4),
        Uart("/dev/ttyS2", 4), virtualTerminal, bluetooth, UsbAdapter("/dev/ttyUSB10", "ch341-uart"),
        UsbAdapter("/dev/ttyUSB2", "ftdi_sio"), UsbAdapter("/dev/ttyACM0", "cdc_acm"), noNode };
    // The simulator links are passed in reverse order, so the expected ttySIM0 before ttySIM1
    // shows that they are sorted too.
    const auto candidates = ArrangePortCandidates(devices, { "/run/lw/ttySIM1", "/run/lw/ttySIM0" });

    // Within each group the order is natural: ttyACM0, ttyUSB2, ttyUSB10 and then ttyS2 before
    // ttyS10. rfcomm0 is not hardware yet is kept, ahead of the UARTs.
    EXPECT_EQ(Names(candidates),
        (std::vector<std::string> { "/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/run/lw/ttySIM0",
            "/run/lw/ttySIM1", "/dev/rfcomm0", "/dev/ttyS2", "/dev/ttyS10" }))
        << "left out: the kernel's console, a serial port without a UART, a virtual terminal";
}

TEST(PortDiscovery, EachPortDescribedWithItsStableName)
{
    TtyDevice adapter = UsbAdapter("/dev/ttyUSB0", "ftdi_sio");
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    adapter.links = { "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", byId };
    TtyDevice bare = UsbAdapter("/dev/ttyACM0", "cdc_acm");
    // An empty Usb record makes the description fall back to the generic "USB serial device" line
    // and the driver.
    bare.usb = TtyDevice::Usb {};
    TtyDevice bluetooth;
    bluetooth.node = "/dev/rfcomm0";

    // Four devices and one simulator give five candidates, in the order cdc_acm, FTDI, simulator,
    // Bluetooth, UART that the expected table follows index by index.
    const auto candidates
        = ArrangePortCandidates({ adapter, bare, Uart("/dev/ttyS4", 4), bluetooth }, { "/x/ttySIM0" });
    ASSERT_EQ(candidates.size(), 5u);
    const struct {
        std::string description;
        std::vector<std::string> aliases;
    } expected[] = {
        { "USB serial device\ndriver cdc_acm", {} },
        { "FTDI FT232R USB UART (USB 0403:6001)\nserial number A50285BI, driver ftdi_sio\n" + byId, adapter.links },
        { "simulated transmitter (hart-sim)", {} },
        { "Bluetooth serial link", {} },
        { "serial port, driver serial", {} },
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_EQ(candidates[i].description, expected[i].description) << candidates[i].name;
        EXPECT_EQ(candidates[i].aliases, expected[i].aliases) << candidates[i].name;
    }
}

// Digit runs compare as numbers (2 before 10, 01 before 2), a name that is a prefix comes first,
// and ttySIM0 must not sort before ttyS0.
TEST(PortDiscovery, NaturalNameOrder)
{
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        { "ttyUSB2", "ttyUSB10", true },
        { "ttyUSB10", "ttyUSB2", false },
        { "ttyACM9", "ttyUSB0", true },
        { "ttyS1", "ttyS1", false },
        { "ttyS01", "ttyS2", true },
        { "ttyS", "ttyS0", true },
        { "ttySIM0", "ttyS0", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// udev on this machine, read without opening anything: every terminal backed by a device is
// listed with its node, and the kernel's console is marked.
TEST(PortDiscovery, ReadsThisMachinesTerminalsFromUdev)
{
    namespace fs = std::filesystem;
    const auto devices = ListTtyDevices();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        const std::string name = entry.path().filename().string();
        const auto found = std::find_if(
            devices.begin(), devices.end(), [&](const TtyDevice& d) { return d.node == "/dev/" + name; });
        // Entries in /sys/class/tty without a node in /dev are skipped; only those with a node
        // must be listed.
        if (!fs::exists("/dev/" + name))
            continue;
        ASSERT_NE(found, devices.end()) << name;
        // hardware must match whether sysfs shows a "device" entry for the terminal.
        EXPECT_EQ(found->hardware, fs::exists(entry.path() / "device")) << name;
        // Only some terminals have a "type" file; where one exists, its number must equal
        // uartType.
        if (std::ifstream type(entry.path() / "type"); type) {
            int value = -1;
            type >> value;
            EXPECT_EQ(found->uartType, value) << name;
        }
    }
    std::ifstream activeFile("/sys/class/tty/console/active");
    std::stringstream active;
    active << activeFile.rdbuf();
    // console/active may name several consoles separated by whitespace; each one that has a listed
    // device must be marked as console, and the test places no demand on other devices.
    for (std::string name; active >> name;)
        for (const TtyDevice& d : devices)
            EXPECT_TRUE(d.node != "/dev/" + name || d.console) << name;
}

} // namespace
} // namespace lw
