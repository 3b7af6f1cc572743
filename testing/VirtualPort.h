#pragma once

#include "Clock.h"
#include "SerialPort.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// An in-process serial port on a VirtualClock. Bytes scripted with Deliver() become
// readable at their arrival time; waiting moves virtual time to the next arrival or the
// deadline. Every write is recorded with the time its last character leaves the wire.
// Device models derive from it and answer in OnWrite().
class VirtualPort : public SerialPort {
public:
    // One character on the line: start bit, 8 data bits, parity, stop bit at 1200 bit/s.
    static constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;

    struct Written {
        double startMs = 0; // when the write call began
        double wireEndMs = 0; // when its last character has left the wire
        std::vector<std::uint8_t> bytes;
    };

    explicit VirtualPort(VirtualClock& clock)
        : clock_(clock)
    {
    }

    using SerialPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void SetRts(bool on) override { rts_ = on; }
    void SetDtr(bool on) override { dtr_ = on; }
    void PurgeReceive() override;
    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    int Write(const std::uint8_t* data, std::size_t count) override;
    bool WaitReadable(double timeoutMs) override;
    PortTiming Timing() const override { return PortTiming::LineTiming(); }

    // Bytes sent back to back, the first one starting on the wire at startMs:
    // byte i is readable at startMs + (i + 1) * kCharMs.
    void Deliver(std::span<const std::uint8_t> bytes, double startMs);
    // One byte readable at atMs.
    void DeliverAt(std::uint8_t byte, double atMs);
    // Error flags the next status query reports (once).
    void InjectErrorFlags(std::uint8_t flags) { pendingErrors_ |= flags; }

    // How long a write call blocks, in virtual time (a driver that drains before returning).
    void SetWriteDurationMs(double ms) { writeDurationMs_ = ms; }
    // Makes writes return this count (e.g. -1 or a short count) instead of the full length.
    void SetWriteResult(int result) { forcedWriteResult_ = result; }
    void ClearWriteResult() { forcedWriteResult_.reset(); }
    void SetOpenFails(bool fails) { openFails_ = fails; }
    // A busy machine: a wait that blocks returns this much after the byte or deadline it
    // waited for, so bytes may be queued when the caller looks again.
    void SetWakeLatenessMs(double ms) { wakeLatenessMs_ = ms; }

    const std::vector<Written>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }
    const std::string& OpenedName() const { return name_; }
    bool Rts() const { return rts_; }
    bool Dtr() const { return dtr_; }
    // Time when the wire is next free of this side's transmission.
    double WireFreeAt() const { return wireFreeAt_; }
    VirtualClock& GetClock() { return clock_; }

protected:
    // Called after every recorded write; a device model schedules its answer here.
    virtual void OnWrite(const Written& /*written*/) { }

private:
    std::size_t ArrivedCount() const;

    VirtualClock& clock_;
    std::multimap<double, std::uint8_t> incoming_; // arrival time -> byte
    std::vector<Written> writes_;
    std::string name_;
    double writeDurationMs_ = 0;
    double wakeLatenessMs_ = 0;
    double wireFreeAt_ = 0;
    std::optional<int> forcedWriteResult_;
    std::uint8_t pendingErrors_ = 0;
    bool open_ = false;
    bool openFails_ = false;
    bool rts_ = false;
    bool dtr_ = false;
};

} // namespace lw
