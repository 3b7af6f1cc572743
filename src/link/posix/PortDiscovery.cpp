/*
 * Finds the terminal devices of this machine through udev and orders them for a port search.
 * ListTtyDevices enumerates the tty subsystem, keeps devices that have a node, and fills each
 * TtyDevice via ReadDevice, using the kernel's active console list to mark the console.
 * ArrangePortCandidates filters the devices with Offered and sorts USB and other devices apart by
 * NaturalLess on their node. It emits USB devices, then simulator links, then the rest, each with
 * a text from Describe.
 */
#include "PortDiscovery.h"

#include "PortNames.h"

#include <libudev.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <sstream>
#include <string_view>

namespace lw {

namespace {

constexpr std::string_view kByIdFolder = "/dev/serial/by-id/";

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A name without a slash is its own base name; "/dev/rfcomm0" gives "rfcomm0".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A null pointer becomes an empty string, so absent udev values can be compared and joined without
// checks.
std::string Text(const char* value)
{
    return value != nullptr ? std::string(value) : std::string();
}

// Empty parts are skipped along with their separators, so Join({"", "driver x"}, ", ") gives
// "driver x", and all-empty parts give an empty string.
std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// Builds a device's description, one fact per line: a name line, a serial-number and driver line
// for USB, then each /dev/serial/by-id link. A USB name joins manufacturer and product, or falls
// back to a generic name, and adds the vendor:product IDs when the vendor ID is known.
std::string Describe(const TtyDevice& device)
{
    std::vector<std::string> lines;
    const std::string driver = device.driver.empty() ? std::string() : "driver " + device.driver;
    if (device.usb) {
        const TtyDevice::Usb& usb = *device.usb;
        std::string name = Join({ usb.manufacturer, usb.product }, " ");
        if (name.empty())
            name = "USB serial device";
        if (!usb.vendorId.empty())
            name += " (USB " + usb.vendorId + ":" + usb.productId + ")";
        lines.push_back(name);
        // When both the serial number and the driver are empty this line is empty, and the final
        // Join drops it.
        lines.push_back(Join({ usb.serial.empty() ? std::string() : "serial number " + usb.serial, driver }, ", "));
    } else if (!device.hardware) {
        lines.push_back("Bluetooth serial link");
    } else {
        lines.push_back(Join({ "serial port", driver }, ", "));
    }
    for (const std::string& link : device.links)
        if (link.starts_with(kByIdFolder))
            lines.push_back(link);
    return Join(lines, "\n");
}

// A port the search offers: real hardware with a UART behind it (or a Bluetooth serial link),
// and not the kernel's console, which is no place for HART frames.
bool Offered(const TtyDevice& device)
{
    // A uartType of 0 marks a serial-core port with no UART behind it; a device without a type
    // attribute passes this test.
    if (device.console || (device.uartType && *device.uartType == 0))
        return false;
    // Devices without a parent, such as ptys and virtual consoles, are left out unless their node
    // is an rfcomm link.
    return device.hardware || BaseName(device.node).starts_with("rfcomm");
}

// One deleter with an overload per udev object, so each UdevPtr<T> releases its object with the
// matching unref call.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Reads the console device's "active" attribute as whitespace-separated names, so "tty0 ttyS0"
// gives both; without a console device the list is empty.
std::vector<std::string> ActiveConsoles(udev* u)
{
    std::vector<std::string> names;
    const UdevPtr<udev_device> console(udev_device_new_from_subsystem_sysname(u, "tty", "console"));
    if (!console)
        return names;
    std::istringstream active(Text(udev_device_get_sysattr_value(console.get(), "active")));
    for (std::string name; active >> name;)
        names.push_back(name);
    return names;
}

TtyDevice ReadDevice(udev_device* dev, const std::vector<std::string>& consoles)
{
    TtyDevice device;
    device.node = Text(udev_device_get_devnode(dev));
    for (udev_list_entry* e = udev_device_get_devlinks_list_entry(dev); e != nullptr; e = udev_list_entry_get_next(e))
        device.links.push_back(Text(udev_list_entry_get_name(e)));
    // Sorted so the links, and the by-id lines Describe takes from them, come out in a stable
    // order.
    std::sort(device.links.begin(), device.links.end());

    // Parents belong to the terminal (they are not owned here). A serial-core port sits on
    // the "serial-base" bus first; the driver that names the hardware is further down.
    udev_device* parent = udev_device_get_parent(dev);
    // Having any parent at all is what marks a device as backed by hardware.
    device.hardware = parent != nullptr;
    // Walks up until an ancestor outside serial-base names a driver; a parent without a driver
    // leaves driver empty, so the walk goes on.
    for (udev_device* p = parent; p != nullptr && device.driver.empty(); p = udev_device_get_parent(p))
        if (Text(udev_device_get_subsystem(p)) != "serial-base")
            device.driver = Text(udev_device_get_driver(p));

    const std::string type = Text(udev_device_get_sysattr_value(dev, "type"));
    // Only text that starts with a number sets uartType, because from_chars stops at the first
    // non-digit ("4\n" gives 4); absent or non-numeric text leaves it unset.
    if (int value = 0; std::from_chars(type.data(), type.data() + type.size(), value).ec == std::errc())
        device.uartType = value;
    const std::string sysname = Text(udev_device_get_sysname(dev));
    // Compared by sysname, such as "ttyS0", the same form ActiveConsoles returns.
    device.console = std::find(consoles.begin(), consoles.end(), sysname) != consoles.end();

    // The nearest ancestor that is a whole USB device rather than one of its interfaces; like the
    // other parents, it is not owned here.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
        auto attr = [usb](const char* name) { return Text(udev_device_get_sysattr_value(usb, name)); };
        TtyDevice::Usb info { attr("idVendor"), attr("idProduct"), attr("manufacturer"), attr("product"),
            attr("serial") };
        // Adapters without their own strings get the names of the hardware database.
        if (info.manufacturer.empty())
            info.manufacturer = Text(udev_device_get_property_value(dev, "ID_VENDOR_FROM_DATABASE"));
        if (info.product.empty())
            info.product = Text(udev_device_get_property_value(dev, "ID_MODEL_FROM_DATABASE"));
        device.usb = std::move(info);
    }
    return device;
}

} // namespace

// Compares runs of digits by numeric value and everything else byte by byte. For "ttyUSB2" against
// "ttyUSB10", the runs "2" and "10" differ in length, so the first is less. Equal numbers such as
// "07" and "7" let the comparison go on after both runs.
bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])))
                ++endA;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])))
                ++endB;
            // Compare the numbers by value: leading zeros off, then length, then digits.
            std::string_view numA(a.data() + i, endA - i), numB(b.data() + j, endB - j);
            // find_first_not_of gives npos for an all-zero run, and min caps that at the size, so
            // "000" becomes empty and equals "0".
            numA.remove_prefix(std::min(numA.find_first_not_of('0'), numA.size()));
            numB.remove_prefix(std::min(numB.find_first_not_of('0'), numB.size()));
            if (numA.size() != numB.size())
                return numA.size() < numB.size();
            if (numA != numB)
                return numA < numB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one string runs out first, the one with less left comes first; equal rests give false,
    // as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

std::vector<PortCandidate> ArrangePortCandidates(
    const std::vector<TtyDevice>& devices, const std::vector<std::string>& simulatorLinks)
{
    // Pointers into devices, which must stay alive until the candidates below have copied what
    // they need.
    std::vector<const TtyDevice*> usb, other;
    for (const TtyDevice& device : devices)
        if (!device.node.empty() && Offered(device))
            (device.usb ? usb : other).push_back(&device);
    auto byName = [](const TtyDevice* a, const TtyDevice* b) { return NaturalLess(a->node, b->node); };
    std::sort(usb.begin(), usb.end(), byName);
    std::sort(other.begin(), other.end(), byName);
    std::vector<std::string> simulated = simulatorLinks;
    // The simulator links arrive in any order and are sorted here the same way as the devices.
    std::sort(simulated.begin(), simulated.end(), NaturalLess);

    std::vector<PortCandidate> candidates;
    for (const TtyDevice* device : usb)
        candidates.push_back({ device->node, Describe(*device), device->links });
    for (const std::string& link : simulated)
        candidates.push_back({ link, "simulated transmitter (hart-sim)", {} });
    for (const TtyDevice* device : other)
        candidates.push_back({ device->node, Describe(*device), device->links });
    return candidates;
}

// A udev failure at any stage returns the devices gathered so far, empty when it fails at the
// start, rather than an error.
std::vector<TtyDevice> ListTtyDevices()
{
    std::vector<TtyDevice> devices;
    const UdevPtr<udev> u(udev_new());
    if (!u)
        return devices;
    const std::vector<std::string> consoles = ActiveConsoles(u.get());
    const UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
    if (!e || udev_enumerate_add_match_subsystem(e.get(), "tty") < 0 || udev_enumerate_scan_devices(e.get()) < 0)
        return devices;
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e.get()); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const UdevPtr<udev_device> dev(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        // Entries without a device node have nothing to open and are skipped.
        if (dev && udev_device_get_devnode(dev.get()) != nullptr)
            devices.push_back(ReadDevice(dev.get(), consoles));
    }
    return devices;
}

std::vector<PortCandidate> SerialPortCandidates()
{
    return ArrangePortCandidates(ListTtyDevices(), SimulatorLinks());
}

} // namespace lw
