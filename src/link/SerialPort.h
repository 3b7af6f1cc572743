#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// The reason given when a port is held by another program.
inline constexpr const char* kPortBusyReason = "busy: held by another program";

// A serial device the port search offers.
struct PortCandidate {
    std::string name; // what "Open Comm" opens
    std::string description; // maker, product, serial number, driver, stable name; may be empty
    std::vector<std::string> aliases; // other names of the same device (/dev/serial/by-id/...)
};

// Receive error flags, as the driver reports them.
enum PortErrorFlags : std::uint8_t {
    kParityError = 1,
    kFramingError = 2,
    kOverrunError = 4,
    kOverflowError = 8,
};

struct PortStatus {
    int bytesWaiting = 0;
    std::uint8_t errorFlags = 0; // OR of PortErrorFlags since the last query
};

// One serial device with the HART line settings (1200 bit/s, 8 data bits, odd parity,
// 1 stop bit, raw, no flow control, DTR up, RTS keyed only while this side transmits).
// Optional line features a device lacks are skipped, never reported as errors.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device exclusively and applies the line settings; false on failure.
    virtual bool Open(const std::string& name) = 0;
    // Drops RTS (when it can) and releases the device; harmless when not open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Why the last Open failed, in words for the user; empty when it did not fail or the
    // port cannot tell.
    virtual std::string OpenError() const { return {}; }
    // The device hung up or reports I/O errors (a modem unplugged, the other end of a
    // pseudo-terminal gone): nothing but closing it and opening it again can help.
    virtual bool Failed() const { return false; }

    virtual void SetRts(bool on) = 0;
    virtual void SetDtr(bool on) = 0;

    // Discards everything received and not yet read.
    virtual void PurgeReceive() = 0;
    // Bytes waiting and error flags; false when the device cannot be queried.
    virtual bool QueryStatus(PortStatus& status) = 0;
    // Reads one byte; false when none is waiting.
    virtual bool ReadByte(std::uint8_t& byte) = 0;
    // Writes the bytes (keying RTS around them); returns the count written, or -1.
    virtual int Write(const std::uint8_t* data, std::size_t count) = 0;
    // Blocks until at least one byte is waiting or timeoutMs has passed on the
    // link's clock, whichever comes first. Returns true when a byte is waiting.
    virtual bool WaitReadable(double timeoutMs) = 0;

    // Ports that carry frames over a network session (HART-IP) rather than a line: the role the
    // session is opened with, where session events are logged, and the reply time-out that
    // takes the place of the line timing. Serial ports ignore the first two and have none.
    virtual void SetMasterRole(bool /*primary*/) { }
    virtual void SetSessionLog(std::function<void(const std::string&)> /*log*/) { }
    virtual std::optional<double> ReplyTimeoutMs() const { return std::nullopt; }
    // Where the session's own messages go (sent and received, header first): initiate, close,
    // keep-alive, and error or NAK answers. Serial ports have none.
    virtual void SetSessionTrace(std::function<void(std::span<const std::uint8_t>)> /*trace*/) { }
    // Sets that reply time-out; serial ports ignore it.
    virtual void SetReplyTimeoutMs(double /*ms*/) { }
    // The whole messages, one after another, that carried the request last written (Sent) or
    // the bytes read since the last call (Received); each message is handed over once. Serial
    // ports carry nothing.
    enum class Carried { Sent, Received };
    virtual std::vector<std::uint8_t> TakeCarriers(Carried /*which*/) { return {}; }
};

} // namespace lw
