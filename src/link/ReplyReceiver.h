#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "FrameTrace.h"
#include "LinkEvents.h"
#include "SerialPort.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lw {

enum class LinkState : std::uint8_t { Listening = 0, LineFree = 1, AwaitingReply = 2 };

// Frame kinds (FeedByte) and step results (ReceiveStep).
struct ReceiveResult {
    static constexpr int kNone = 0; // no complete frame
    static constexpr int kStx = 1; // a master's request, any master bit
    static constexpr int kAckToUs = 2; // a device's reply with this master's bit
    static constexpr int kBackToUs = 3; // a burst frame with this master's bit
    static constexpr int kAckToOther = 4;
    static constexpr int kBackFromOther = 5;
    static constexpr int kLineFree = 6; // listening: the line timer elapsed
    static constexpr int kNoReply = 7; // awaiting a reply: the reply window closed
    static constexpr int kExpanded = 10; // a delimiter announcing expansion bytes
};

// Frames the decoder refused; none of them is ever reported as a frame.
struct DecoderCounters {
    std::uint32_t badCheckByte = 0;
    std::uint32_t oversized = 0; // longer than the reply buffer, dropped whole
    std::uint32_t cutByGap = 0; // the line went quiet for the gap time inside a frame
    std::uint32_t noStatus = 0; // an ACK too short to hold a response code and device status
};

// Listens to the line: decodes bytes into frames (preamble hunt, delimiter, address, command,
// byte count, data, check byte), keeps the last good frame in the reply buffer, and runs the
// line-state machine with the link timers RT1/RT2 that decides when this master may send and
// how long it waits for a reply. Waits block in the port until the next byte or deadline.
// Times are compared in whole milliseconds, as the line timer and gap time are defined.
class ReplyReceiver {
public:
    static constexpr std::size_t kReplyBufferSize = 100;
    static constexpr double kTraceCharMs = 9.167; // character time used in trace entries
    // Link timers: RT1 for the primary and the secondary master, RT2 for both.
    static constexpr int kRt1PrimaryMs = 305;
    static constexpr int kRt1SecondaryMs = 380;
    static constexpr int kRt2Ms = 75;
    // After a reply time-out outside burst mode the line is this much sooner free than RT1
    // (1 ms for the primary master, 76 ms for the secondary).
    static constexpr int kTimeoutShortensRt1Ms = 304;

    ReplyReceiver(const Clock& clock, LinkEvents& events, const ConnectionState& state)
        : clock_(clock)
        , events_(events)
        , state_(state)
    {
    }

    // Non-owning; nullptr when no port is open.
    void AttachPort(SerialPort* port) { port_ = port; }
    SerialPort* Port() const { return port_; }

    double NowMs() const { return clock_.NowMs(); }
    // Elapsed once the whole milliseconds between now and startMs reach durationMs.
    void StartLineTimer(std::int64_t startMs, std::int64_t durationMs);
    bool LineTimerElapsed() const;
    std::int64_t LineTimerStart() const { return timerStart_; }
    std::int64_t LineTimerDuration() const { return timerDuration_; }

    // Decodes one byte; true when it completed a good frame, whose kind LastResult() gives
    // and which the reply buffer then holds. A frame with a wrong check byte or longer than
    // the reply buffer, and a reply to this master without response code and device status,
    // is dropped (counted in Counters()) and the hunt starts again.
    bool FeedByte(std::uint8_t byte);
    int LastResult() const { return lastResult_; }
    // Reads bytes one at a time until a frame completes or the line stays quiet for the gap
    // time (nothing in the queue when looked at, the gap time after the last byte); records the reception in the trace;
    // an unfinished frame is dropped. False without a port.
    bool ReceiveBytes(int waitingCount);
    // One step of the line-state machine (Listening or AwaitingReply); returns a
    // ReceiveResult code. Without a port it does not wait: the line timer counts as elapsed.
    int ReceiveStep();
    void ResetDecoder();

    // Takes BurstMode from a reply or burst frame and reports it upward when it changed.
    void UpdateBurstIndicators();
    // RT1 = 305 ms (primary) or 380 ms (secondary), RT2 = 75 ms.
    void SetMasterTimers();
    int Rt1() const { return rt1_; }
    int Rt2() const { return rt2_; }
    void SetGapTime(int ms) { gapTime_ = ms; }
    int GapTime() const { return gapTime_; }

    LinkState State() const { return linkState_; }
    void SetState(LinkState state) { linkState_ = state; }
    bool BurstMode() const { return burstMode_; }

    // The last good frame, delimiter through check byte (empty before the first).
    std::span<const std::uint8_t> Reply() const { return { reply_.data(), replyLength_ }; }
    // The whole reply buffer; bytes past the last frame are 0.
    const std::array<std::uint8_t, kReplyBufferSize>& ReplyBuffer() const { return reply_; }
    std::size_t ReplyLength() const { return replyLength_; }

    FrameTrace& Trace() { return trace_; }
    const FrameTrace& Trace() const { return trace_; }
    void ClearFrameTrace() { trace_.Clear(); }
    // A reply time-out entry at the current time.
    void RecordTimeout();

    const DecoderCounters& Counters() const { return counters_; }

private:
    enum class Phase : std::uint8_t { Hunting, Address, Command, ByteCount, Data };

    bool CompleteFrame();
    void Store(std::uint8_t byte);
    std::int64_t WholeNowMs() const;
    double TimeoutUntil(double deadlineMs) const;

    const Clock& clock_;
    LinkEvents& events_;
    const ConnectionState& state_;
    SerialPort* port_ = nullptr;

    std::int64_t timerStart_ = 0;
    std::int64_t timerDuration_ = kRt1PrimaryMs;
    int rt1_ = kRt1SecondaryMs;
    int rt2_ = kRt2Ms;
    int gapTime_ = 0;
    LinkState linkState_ = LinkState::Listening;
    bool burstMode_ = false;
    std::optional<bool> shownBurst_;

    // Decoder
    Phase phase_ = Phase::Hunting;
    int preambleCount_ = 0;
    int addressLeft_ = 0;
    int dataLeft_ = 0;
    int byteCount_ = 0;
    std::size_t storePos_ = 0;
    std::uint8_t xor_ = 0;
    int kind_ = ReceiveResult::kNone;
    int lastResult_ = ReceiveResult::kNone;
    std::array<std::uint8_t, kReplyBufferSize> work_ {};
    std::uint8_t pendingErrorFlags_ = 0;

    std::array<std::uint8_t, kReplyBufferSize> reply_ {};
    std::size_t replyLength_ = 0;
    FrameTrace trace_;
    DecoderCounters counters_;
};

} // namespace lw
