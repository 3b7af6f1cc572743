// Arbitrary bytes on the line: into the decoder directly, and as the "reply" of a whole
// transaction over a virtual port. Every decoded frame must be whole, checked and in bounds,
// and every transaction must end.
#include "Link.h"
#include "QuietEvents.h"
#include "ReplyCodec.h"
#include "VirtualPort.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Answers every write with the fuzzer's bytes, spaced by the option byte.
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

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckReply(const lw::ReplyReceiver& receiver, int result)
{
    const auto reply = receiver.Reply();
    Require(reply.size() >= 5 && reply.size() <= lw::ReplyReceiver::kReplyBufferSize);
    std::uint8_t x = 0;
    for (auto b : reply)
        x ^= b;
    Require(x == 0);
    Require(result >= 1 && (result <= 5 || result == 10));
    for (std::size_t i = reply.size(); i < receiver.ReplyBuffer().size(); ++i)
        Require(receiver.ReplyBuffer()[i] == 0);
    const lw::ReplyCodec codec(reply);
    for (int index = -2; index < 100; ++index)
        (void)codec.ReplyFloat(index), (void)codec.ReplyInt(index, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    lw::VirtualClock clock;
    QuietEvents events;
    lw::ConnectionState state;
    state.PrimaryMaster = (options & 1) != 0;
    state.Connected = true;
    lw::Link link(clock, events, state);

    // Byte by byte.
    for (auto b : bytes)
        if (link.Receiver().FeedByte(b))
            CheckReply(link.Receiver(), link.Receiver().LastResult());

    // As line traffic answering a transaction.
    lw::ConnectionState state2 = state;
    lw::Link link2(clock, events, state2);
    NoisyPort port(clock, bytes, static_cast<double>(options >> 1));
    port.Open("fuzz");
    link2.AttachPort(&port);
    link2.SetGapTime(options & 0x1F);
    link2.SetRetryCount(2);
    if (options & 0x40)
        link2.SetLongFrames();
    link2.BuildRequest(1, 0, "");
    link2.PrepareLine();
    const int result = link2.RunTransaction(1);
    Require(result == 0 || result == -1);
    if (result == 0)
        CheckReply(link2.Receiver(), lw::ReceiveResult::kAckToUs);
    Require(port.Writes().size() <= 2);
    return 0;
}
