#pragma once

#include "TransmitterLine.h"
#include "VirtualPort.h"

#include <cstdint>
#include <vector>

namespace lw {

// The simulated transmitter behind the SerialPort interface, on a VirtualClock: every
// request the tool writes reaches the instrument as it leaves the wire, the reply is
// scheduled after the turnaround, and burst frames are paced while in burst mode.
class SimulatedPort : public VirtualPort {
public:
    // One frame the tool wrote, as the instrument decoded it.
    struct Request {
        double startMs = 0; // when the write call began
        double wireEndMs = 0; // when its last character left the wire
        int preambles = 0;
        bool longFrame = false;
        bool primaryMaster = false;
        std::vector<std::uint8_t> address; // master bit included
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;
        bool checkOk = false;
    };

    explicit SimulatedPort(VirtualClock& clock, const TransmitterConfig& config = {});

    TransmitterModel& Model() { return line_.Model(); }
    TransmitterState& State() { return line_.Model().State(); }
    TransmitterLine& Line() { return line_; }
    LineTiming& Timing() { return line_.Timing(); }
    void SetTurnaroundMs(double ms) { line_.Timing().turnaroundMs = ms; }
    void InjectFault(FaultKind kind, int count = -1) { line_.InjectFault(kind, count); }

    // Every frame found in the tool's writes, in order.
    std::vector<Request> Requests() const;
    // Just their command numbers.
    std::vector<int> Commands() const;

    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool WaitReadable(double timeoutMs) override;

protected:
    void OnWrite(const Written& written) override;

private:
    void Schedule(const Transmission& t);
    // Puts the next burst frame on the line when it is due by horizonMs and the previous
    // transmission has fully arrived (so a request written meanwhile still takes the line).
    void PumpBursts(double horizonMs);

    TransmitterLine line_;
    double scheduledUntilMs_ = 0;
};

} // namespace lw
