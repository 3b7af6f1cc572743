// A whole HART-IP session against a server that answers with the fuzzer's bytes: the session is
// opened, three transactions run and the session is closed, all on virtual time. Every
// transaction must end, every reply the link accepts must be a good frame, and every message
// the trace keeps (beside the link's entries or as a row of its own) must be whole.
//
// The input: an option byte (bit 0 primary master, bit 1 TCP), then the server's answers. Each
// answer is a control byte, a length byte and that many bytes. Control bit 0 stamps the answer
// with the sequence number of the message it answers (bytes 4 and 5), bit 1 makes it the
// connection closing, bit 2 sends the next answer for the same message too; bits 3 to 7 are
// its delay in 4 ms steps.
#include "HartIpMessage.h"
#include "HartIpPort.h"
#include "Link.h"
#include "QuietEvents.h"
#include "ReplyChecks.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace {

class FuzzServer : public lw::HartIpChannel {
public:
    FuzzServer(lw::VirtualClock& clock, std::span<const std::uint8_t> answers)
        : clock_(clock)
        , answers_(answers)
    {
    }
    bool Connect(const std::string&, std::uint16_t, bool, std::string&) override { return true; }
    void Disconnect() override { queue_.clear(); }
    bool Send(std::span<const std::uint8_t> bytes) override
    {
        const std::uint16_t sequence = bytes.size() >= 6 ? static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]) : 0;
        for (bool more = true; more && answers_.size() >= 2;) {
            const std::uint8_t control = answers_[0];
            const std::size_t length = std::min<std::size_t>(answers_[1], answers_.size() - 2);
            std::vector<std::uint8_t> answer(
                answers_.begin() + 2, answers_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
            answers_ = answers_.subspan(2 + length);
            if ((control & 1) != 0 && answer.size() >= 6) {
                answer[4] = static_cast<std::uint8_t>(sequence >> 8);
                answer[5] = static_cast<std::uint8_t>(sequence);
            }
            if ((control & 2) != 0)
                answer.clear(); // read as the connection closing
            queue_.emplace(clock_.NowMs() + 4.0 * (control >> 3), std::move(answer));
            more = (control & 4) != 0;
        }
        return true;
    }
    Received Receive(double timeoutMs, std::vector<std::uint8_t>& out) override
    {
        if (!queue_.empty() && queue_.begin()->first <= clock_.NowMs() + timeoutMs) {
            clock_.AdvanceTo(std::max(clock_.NowMs(), queue_.begin()->first));
            out = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            return out.empty() ? Received::Closed : Received::Message;
        }
        clock_.Advance(std::max(0.0, timeoutMs));
        return Received::Timeout;
    }
    void FollowServerPort(bool) override { }

private:
    lw::VirtualClock& clock_;
    std::span<const std::uint8_t> answers_;
    std::multimap<double, std::vector<std::uint8_t>> queue_;
};

// The messages laid one after another must be whole, each read as it was.
void RequireWholeMessages(std::span<const std::uint8_t> bytes)
{
    lw::hartip::Message m;
    std::size_t consumed = 0;
    while (!bytes.empty()) {
        Require(lw::hartip::ReadMessage(bytes, m, consumed) == lw::hartip::ReadResult::Complete);
        bytes = bytes.subspan(consumed);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];

    QuietLink quiet(true, (options & 1) != 0);
    lw::Link& link = quiet.link;
    lw::HartIpPort port(std::make_unique<FuzzServer>(quiet.clock, std::span(data + 1, size - 1)), quiet.clock);
    lw::PortOptions portOptions;
    portOptions.primaryMaster = quiet.state.PrimaryMaster;
    portOptions.sessionMessages = [](std::span<const std::uint8_t> message) {
        lw::hartip::Message m;
        Require(lw::hartip::ReadDatagram(message, m));
    };
    if (!port.Open((options & 2) != 0 ? "hart-ip+tcp://127.0.0.1" : "hart-ip://127.0.0.1", portOptions))
        return 0;
    link.AttachPort(&port);
    link.SetRetryCount(2);
    for (int i = 0; i < 3; ++i) {
        link.SetShortFrames();
        link.BuildRequest(1, 0, "");
        const int result = link.RunTransaction(1);
        Require(result == 0 || result == -1);
        if (result == 0)
            CheckReply(link.Receiver(), lw::ReceiveResult::kAckToUs);
        quiet.state.Connected = true;
    }
    for (const lw::TraceEntry& entry : link.Trace().Entries())
        RequireWholeMessages(entry.carrier);
    port.Close();
    return 0;
}
