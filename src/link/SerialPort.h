#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// How the transaction engine times an exchange on a port: by the line (the bytes on the wire,
// the gap and the RT1/RT2 timers of the masters), or, for a port that carries frames over a
// network session, by a reply time-out of its own: the wait for each answer.
struct PortTiming {
    enum class Kind { Line, ReplyTimeout };
    Kind kind = Kind::Line;
    double replyTimeoutMs = 0; // Kind::ReplyTimeout only

    static PortTiming LineTiming() { return {}; }
    static PortTiming ReplyTimeout(double ms) { return { Kind::ReplyTimeout, ms }; }
    bool operator==(const PortTiming&) const = default;
};

// What a port is given once, when it opens. A serial line uses none of it; a port that opens a
// session (HART-IP) opens it in this role, waits this long for each answer, and tells the log
// and the session-message sink what its session did.
struct PortOptions {
    bool primaryMaster = true;
    // The reply time-out, read whenever the port needs it (so an owner may change the value
    // while the port is open), and only from the thread that makes the port's calls. Empty:
    // the port's default.
    std::function<double()> replyTimeoutMs;
    // Lines for the user's log: the session opened, lost, refused, closed.
    std::function<void(const std::string&)> log;
    // The session's own messages (sent and received, header first): initiate, close,
    // keep-alive, and error or NAK answers.
    std::function<void(std::span<const std::uint8_t>)> sessionMessages;
};

// One serial device with the HART line settings (1200 bit/s, 8 data bits, odd parity,
// 1 stop bit, raw, no flow control, DTR up, RTS keyed only while this side transmits).
// Optional line features a device lacks are skipped, never reported as errors. A port that
// carries frames some other way (a HART-IP session) takes the line controls as nothing.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device exclusively and applies the line settings; false on failure.
    virtual bool Open(const std::string& name, const PortOptions& options) = 0;
    bool Open(const std::string& name) { return Open(name, PortOptions {}); }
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

    // How an exchange on this port is timed; read by the transaction engine.
    virtual PortTiming Timing() const = 0;
};

} // namespace lw
