/*
 * Implements the virtual port against the shared virtual clock. Incoming bytes sit in a multimap
 * keyed by arrival time, and only entries at or before the clock's current time count as arrived,
 * so reads, status and purge all cut off at upper_bound(now). A write moves the wire-busy time and
 * the clock forward, then passes the recorded write to OnWrite, where a device model can schedule
 * its answer with Deliver or DeliverAt for later waits to reach.
 */
#include "VirtualPort.h"

#include <algorithm>

namespace lw {

bool VirtualPort::Open(const std::string& name, const PortOptions& /*options*/)
{
    // A second Open while already open fails, as does any Open after SetOpenFails(true); no field
    // changes in either case.
    if (open_ || openFails_)
        return false;
    open_ = true;
    name_ = name;
    rts_ = false;
    dtr_ = true;
    return true;
}

void VirtualPort::Close()
{
    rts_ = false;
    dtr_ = false;
    open_ = false;
}

std::size_t VirtualPort::ArrivedCount() const
{
    const double now = clock_.NowMs();
    // upper_bound counts a byte due exactly at now as arrived: with arrivals at 9.17 and 18.33 ms
    // and now at 10 ms, one byte has arrived.
    return static_cast<std::size_t>(std::distance(incoming_.begin(), incoming_.upper_bound(now)));
}

void VirtualPort::PurgeReceive()
{
    // Only bytes that have arrived are dropped; bytes scheduled for later still come in.
    incoming_.erase(incoming_.begin(), incoming_.upper_bound(clock_.NowMs()));
}

bool VirtualPort::QueryStatus(PortStatus& status)
{
    if (!open_)
        return false;
    status.bytesWaiting = static_cast<int>(ArrivedCount());
    status.errorFlags = pendingErrors_;
    // Injected flags are reported once, then cleared.
    pendingErrors_ = 0;
    return true;
}

bool VirtualPort::ReadByte(std::uint8_t& byte)
{
    if (!open_ || incoming_.empty() || incoming_.begin()->first > clock_.NowMs())
        return false;
    byte = incoming_.begin()->second;
    incoming_.erase(incoming_.begin());
    return true;
}

int VirtualPort::Write(const std::uint8_t* data, std::size_t count)
{
    if (!open_)
        return -1;
    Written w;
    w.startMs = clock_.NowMs();
    // A write waits for the wire to be free: two 3-byte writes at time 0 end at 27.5 and 55 ms.
    const double wireStart = std::max(w.startMs, wireFreeAt_);
    w.wireEndMs = wireStart + static_cast<double>(count) * kCharMs;
    w.bytes.assign(data, data + count);
    wireFreeAt_ = w.wireEndMs;
    // The clock moves only after startMs is taken, so OnWrite sees the time after the write
    // duration.
    clock_.Advance(writeDurationMs_);
    writes_.push_back(w);
    OnWrite(writes_.back());
    // A forced result changes only the return value; the full bytes are still recorded and timed.
    return forcedWriteResult_.value_or(static_cast<int>(count));
}

bool VirtualPort::WaitReadable(double timeoutMs)
{
    const double now = clock_.NowMs();
    if (ArrivedCount() > 0)
        return true;
    // A negative timeout counts as zero.
    const double deadline = now + std::max(0.0, timeoutMs);
    if (!incoming_.empty() && incoming_.begin()->first <= deadline) {
        // The clock lands past the arrival by the lateness, so later bytes may be queued by then
        // as well.
        clock_.AdvanceTo(incoming_.begin()->first + wakeLatenessMs_);
        return true;
    }
    // Nothing due before the deadline: time moves past it, and a byte falling inside the lateness
    // still counts.
    clock_.AdvanceTo(deadline + wakeLatenessMs_);
    return ArrivedCount() > 0;
}

void VirtualPort::Deliver(std::span<const std::uint8_t> bytes, double startMs)
{
    // With startMs at 100, bytes become readable at 109.17, 118.33 and so on.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        incoming_.emplace(startMs + static_cast<double>(i + 1) * kCharMs, bytes[i]);
}

void VirtualPort::DeliverAt(std::uint8_t byte, double atMs)
{
    incoming_.emplace(atMs, byte);
}

} // namespace lw
