#pragma once

#include "SerialPort.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

// SerialPort on a Windows communications device (COM1, \\.\COM12, ...), opened without sharing
// and without overlapped I/O, with the HART line settings through GetCommState/SetCommState and
// read time-outs of 1 ms (a read returns almost at once with what is there).
//
// RTS keys the modem's transmitter. The driver toggles it itself where it can; a driver that
// refuses RTS toggle (wine's, and some USB adapters') gets RTS held low, raised around each
// write and dropped once the bytes have left, and the log says so once.
class Win32SerialPort final : public SerialPort {
public:
    // What the log says when the driver refuses RTS toggle.
    static constexpr const char* kSoftwareRtsNote
        = "serial port: the driver refuses RTS toggle; RTS is raised around each write instead";

    Win32SerialPort() = default;
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    using SerialPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != nullptr; }
    std::string OpenError() const override { return openError_; }
    bool Failed() const override { return handle_ != nullptr && failed_; }
    void SetRts(bool on) override;
    void SetDtr(bool on) override;
    void PurgeReceive() override;
    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    int Write(const std::uint8_t* data, std::size_t count) override;
    bool WaitReadable(double timeoutMs) override;
    PortTiming Timing() const override { return PortTiming::LineTiming(); }

    // RTS is keyed by this program around each write (the driver refused toggle).
    bool KeysRtsItself() const { return softwareRts_; }

    // The device path CreateFile takes for a port name: COM1 → \\.\COM1 (the prefix every
    // name past COM9 needs, harmless before); a name that has it, or any other path, as given.
    static std::string DevicePath(const std::string& name);
    // Opens the port exclusively without touching its settings, then closes it: 0 when it
    // opened, else the system's error (ERROR_ACCESS_DENIED when another program holds it).
    static unsigned long ProbeError(const std::string& name);
    static bool Probe(const std::string& name) { return ProbeError(name) == 0; }
    // The words for an open's system error: busy, no such device, else the system's own words.
    static std::string DescribeOpenError(unsigned long error);

private:
    bool ApplyLineSettings(std::string& error);
    void NoteError(unsigned long error);

    void* handle_ = nullptr; // HANDLE; null while closed
    bool failed_ = false;
    bool softwareRts_ = false;
    bool softwareRtsNoted_ = false;
    bool havePending_ = false; // a byte WaitReadable read ahead
    std::uint8_t pending_ = 0;
    PortOptions options_;
    std::string openError_;
};

// The ports "Search Comm" offers on Windows: the system's serial ports
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), and COM0…COM15 found by opening them; those that can be
// opened now, in port-number order. `probe` opens a name (Win32SerialPort::Probe by default).
std::vector<PortCandidate> SerialPortCandidates();
std::vector<PortCandidate> ArrangePortCandidates(
    const std::vector<PortCandidate>& registered, bool (*probe)(const std::string&));
// The system's serial ports from the registry: name (COM3) and the device behind it.
std::vector<PortCandidate> RegisteredSerialPorts();

} // namespace lw
