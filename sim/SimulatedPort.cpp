/*
 * Connects one TransmitterLine to a virtual port. Bytes the tool writes reach the line at their
 * arrival times, and the line's replies are delivered at their planned times. Burst frames are
 * pulled from the line whenever the tool polls status, reads or waits. scheduledUntilMs_ holds the
 * end of the latest delivered transmission, so a burst never starts before that transmission has
 * finished. Requests are rebuilt afterwards from the recorded writes.
 */
#include "SimulatedPort.h"

#include <algorithm>

namespace lw {

SimulatedPort::SimulatedPort(VirtualClock& clock, const TransmitterConfig& config)
    : VirtualPort(clock)
    , line_(config)
{
}

void SimulatedPort::Schedule(const Transmission& t)
{
    Deliver(t.bytes, t.startMs);
    // PumpBursts waits for this time to pass, so keep it updated for every delivery.
    scheduledUntilMs_ = std::max(scheduledUntilMs_, t.EndMs());
}

void SimulatedPort::OnWrite(const Written& written)
{
    // Per-character arrival times are computed the same way as the write's own timing.
    const double wireStart = written.wireEndMs - static_cast<double>(written.bytes.size()) * kCharMs;
    for (std::size_t i = 0; i < written.bytes.size(); ++i) {
        const double arrived = wireStart + static_cast<double>(i + 1) * kCharMs;
        for (const auto& t : line_.Receive(written.bytes[i], arrived))
            Schedule(t);
    }
}

void SimulatedPort::PumpBursts(double horizonMs)
{
    const double now = GetClock().NowMs();
    const auto next = line_.NextBurstMs();
    // Nothing is sent unless the instrument is bursting, the line is quiet now and the next frame
    // starts by the horizon, and at most one frame is sent per call.
    if (next && now >= scheduledUntilMs_ && *next <= horizonMs)
        Schedule(line_.TakeBurst(now));
}

bool SimulatedPort::QueryStatus(PortStatus& status)
{
    PumpBursts(GetClock().NowMs());
    return VirtualPort::QueryStatus(status);
}

bool SimulatedPort::ReadByte(std::uint8_t& byte)
{
    PumpBursts(GetClock().NowMs());
    return VirtualPort::ReadByte(byte);
}

bool SimulatedPort::WaitReadable(double timeoutMs)
{
    // A wait looks ahead over its whole timeout, so a burst due during it is delivered and can end
    // the wait. A negative timeout looks no further than now.
    PumpBursts(GetClock().NowMs() + std::max(0.0, timeoutMs));
    return VirtualPort::WaitReadable(timeoutMs);
}

std::vector<SimulatedPort::Request> SimulatedPort::Requests() const
{
    std::vector<Request> requests;
    for (const auto& w : Writes()) {
        // A write may hold several frames or none, and each frame found becomes one Request
        // stamped with that write's times.
        for (auto& f : ParseFrames(w.bytes)) {
            Request r;
            r.startMs = w.startMs;
            r.wireEndMs = w.wireEndMs;
            r.preambles = f.preambles;
            r.longFrame = f.IsLong();
            r.primaryMaster = f.PrimaryMaster();
            r.address = std::move(f.address);
            r.command = f.command;
            r.data = std::move(f.data);
            r.checkOk = f.checkOk;
            requests.push_back(std::move(r));
        }
    }
    return requests;
}

std::vector<int> SimulatedPort::Commands() const
{
    std::vector<int> commands;
    for (const auto& r : Requests())
        commands.push_back(r.command);
    return commands;
}

} // namespace lw
