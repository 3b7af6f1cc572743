// Arbitrary bytes on the line as the "reply" of a whole transaction over a virtual port, with
// the gap time, turnaround and frame length taken from the option byte. Every transaction must
// end, after at most its two attempts, and a reply it accepts must be a good frame.
#include "Link.h"
#include "QuietEvents.h"
#include "ReplyChecks.h"
#include "VirtualPort.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Answers every write with the fuzzer's bytes, after the turnaround the option byte gives.
class NoisyPort : public lw::VirtualPort {
public:
    NoisyPort(lw::VirtualClock& clock, std::span<const std::uint8_t> bytes, double turnaround)
        : VirtualPort(clock)
        , bytes_(bytes)
        , turnaround_(turnaround)
    {
    }

protected:
    void OnWrite(const Written& written) override { Deliver(bytes_, written.wireEndMs + turnaround_); }

private:
    std::span<const std::uint8_t> bytes_;
    double turnaround_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    QuietLink quiet(true, (options & 1) != 0);
    lw::Link& link = quiet.link;
    NoisyPort port(quiet.clock, bytes, static_cast<double>(options >> 1));
    port.Open("fuzz");
    link.AttachPort(&port);
    link.SetGapTime(options & 0x1F);
    link.SetRetryCount(2);
    if (options & 0x40)
        link.SetLongFrames();
    link.BuildRequest(1, 0, "");
    link.PrepareLine();
    const int result = link.RunTransaction(1);
    Require(result == 0 || result == -1);
    if (result == 0)
        CheckReply(link.Receiver(), lw::ReceiveResult::kAckToUs);
    Require(port.Writes().size() <= 2);
    return 0;
}
