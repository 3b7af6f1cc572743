#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "FrameTrace.h"
#include "HartCodec.h"
#include "LinkEvents.h"
#include "VirtualPort.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lw::test {

// "02 80 0a" -> { 0x02, 0x80, 0x0A }
inline std::vector<std::uint8_t> Bytes(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair)
        out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return out;
}

// A frame from its bytes before the check byte, with the check byte appended.
inline std::vector<std::uint8_t> WithCheck(std::vector<std::uint8_t> frame)
{
    frame.push_back(CheckByte(frame));
    return frame;
}

// Preambles, then the frame with its check byte.
inline std::vector<std::uint8_t> OnWire(const std::vector<std::uint8_t>& frameWithoutCheck, int preambles = 5)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(preambles), 0xFF);
    const auto frame = WithCheck(frameWithoutCheck);
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// A trace entry of these bytes.
inline TraceEntry Entry(TraceKind kind, std::vector<std::uint8_t> bytes, double startMs = 0, double endMs = 0)
{
    TraceEntry e;
    e.kind = kind;
    e.byteCount = static_cast<std::int32_t>(bytes.size());
    e.bytes = std::move(bytes);
    e.startMs = startMs;
    e.endMs = endMs;
    return e;
}

class RecordingEvents : public LinkEvents {
public:
    void Log(const std::string& line) override { lines.push_back(line); }
    bool AskReconnect() override
    {
        ++questions;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void BurstModeChanged(bool on) override { bursts.push_back(on); }
    void DeviceStatusReceived(std::uint8_t status) override { statuses.push_back(status); }
    void KeepResponsive() override
    {
        if (onKeepResponsive)
            onKeepResponsive();
    }
    bool WantsToKeepResponsive() const override { return onKeepResponsive != nullptr; }

    std::vector<std::string> lines;
    std::deque<bool> answers; // scripted replies to the reconnect question; then No
    int questions = 0;
    std::vector<bool> bursts;
    std::vector<std::uint8_t> statuses; // device status bytes of the replies, in order
    std::function<void()> onKeepResponsive;
};

// A scripted instrument: each write is answered with the next scripted reply (nothing for
// an empty entry or when the script has run out), its first byte starting on the wire
// `turnaroundMs` after the request has left it.
class ScriptedDevicePort : public VirtualPort {
public:
    using VirtualPort::VirtualPort;

    std::deque<std::optional<std::vector<std::uint8_t>>> replies;
    double turnaroundMs = 20.0;
    std::size_t failingWrites = 0; // with SetWriteResult: writes after this many succeed
    // When set, answers writes instead of the script.
    std::function<void(ScriptedDevicePort&, const Written&)> onWrite;

protected:
    void OnWrite(const Written& written) override
    {
        if (Writes().size() > failingWrites)
            ClearWriteResult();
        if (onWrite) {
            onWrite(*this, written);
            return;
        }
        if (replies.empty())
            return;
        auto reply = std::move(replies.front());
        replies.pop_front();
        if (reply)
            Deliver(*reply, written.wireEndMs + turnaroundMs);
    }
};

} // namespace lw::test
