#pragma once

#include "SerialPort.h"

#include <linux/serial.h>
#include <string>

namespace lw {

// SerialPort on a POSIX terminal device (termios).
class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // A simulator link whose hart-sim is gone is refused with kStaleSimulatorLinkReason, and
    // nothing is opened through it. A line has no use for the options.
    using SerialPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    std::string OpenError() const override { return openError_; }
    bool Failed() const override { return fd_ >= 0 && failed_; }
    void SetRts(bool on) override;
    void SetDtr(bool on) override;
    void PurgeReceive() override;
    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    int Write(const std::uint8_t* data, std::size_t count) override;
    bool WaitReadable(double timeoutMs) override;
    PortTiming Timing() const override { return PortTiming::LineTiming(); }

    // Opens the device exclusively without touching its settings, then closes it:
    // what "Search Comm" does to find the ports that can be opened. 0 when it opened, else
    // the system's error number (EBUSY or EWOULDBLOCK when another program holds it; ESTALE,
    // without opening anything, for a simulator link left by a hart-sim that is gone).
    static int ProbeError(const std::string& name);
    static bool Probe(const std::string& name) { return ProbeError(name) == 0; }
    // The words for an error number of an open: busy, no such device, permission denied
    // (with the way out), else the system's own words.
    static std::string DescribeOpenError(int error);

private:
    // Marks the port failed for errors that only a new open can cure.
    void NoteError(int error);

    int fd_ = -1;
    bool failed_ = false;
    bool kernelRts_ = false; // the driver keys RTS itself (RS-485 mode)
    bool haveCounters_ = false; // the driver keeps receive error counters
    serial_icounter_struct counters_ {};
    std::string openError_;
};

} // namespace lw
