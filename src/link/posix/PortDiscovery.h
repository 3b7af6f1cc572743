#pragma once

#include "SerialPort.h"

#include <optional>
#include <string>
#include <vector>

namespace lw {

// What the system's device database says about one terminal device.
struct TtyDevice {
    std::string node; // /dev/ttyUSB0
    std::vector<std::string> links; // other names of it (/dev/serial/by-id/..., /dev/serial/by-path/...)
    bool hardware = false; // backed by a device (virtual consoles, ptys and rfcomm links are not)
    std::string driver; // of the nearest device below it that has one: ftdi_sio, cdc_acm, serial, ...
    std::optional<int> uartType; // a serial-core port's UART type; 0 when no UART answers there
    bool console = false; // the kernel writes its console here
    struct Usb {
        std::string vendorId, productId, manufacturer, product, serial;
    };
    std::optional<Usb> usb; // the USB device it belongs to
};

// The terminal devices of this machine, read from udev (sysfs and the udev database) without
// opening any of them.
std::vector<TtyDevice> ListTtyDevices();

// The port search's candidates, in the order they are probed: USB serial devices, then the
// simulator links, then the other serial ports (on-board UARTs, Bluetooth rfcomm links), each
// group in natural name order. Left out: virtual terminals, serial-core ports without a UART
// and the kernel's console.
std::vector<PortCandidate> ArrangePortCandidates(
    const std::vector<TtyDevice>& devices, const std::vector<std::string>& simulatorLinks);

// What "Search Comm" probes on Linux: this machine's devices and the simulator links, arranged.
std::vector<PortCandidate> SerialPortCandidates();

// "ttyUSB2" before "ttyUSB10".
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace lw
