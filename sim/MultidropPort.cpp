/*
 * Feeds each byte the tool writes to every instrument's line at the moment it finishes arriving,
 * then delivers whatever any instrument sends back while counting the bytes and answers.
 */
#include "MultidropPort.h"

namespace lw {

MultidropPort::MultidropPort(VirtualClock& clock, std::span<const TransmitterConfig> configs)
    : VirtualPort(clock)
{
    lines_.reserve(configs.size());
    for (const TransmitterConfig& config : configs)
        lines_.emplace_back(config);
}

void MultidropPort::OnWrite(const Written& written)
{
    // The characters left back to back and ended at wireEndMs, so with 3 bytes, byte 0 arrives one
    // kCharMs after wireStart and byte 2 at wireEndMs.
    const double wireStart = written.wireEndMs - static_cast<double>(written.bytes.size()) * kCharMs;
    for (std::size_t i = 0; i < written.bytes.size(); ++i) {
        const double arrived = wireStart + static_cast<double>(i + 1) * kCharMs;
        for (TransmitterLine& line : lines_)
            for (const auto& t : line.Receive(written.bytes[i], arrived)) {
                Deliver(t.bytes, t.startMs);
                sentBytes_ += t.bytes.size();
                ++answers_;
            }
    }
}

} // namespace lw
