#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "FrameDecoder.h"
#include "FrameTrace.h"
#include "LinkEvents.h"
#include "ReplyMatch.h"
#include "SerialPort.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace lw {

enum class LinkState : std::uint8_t { Listening = 0, LineFree = 1, AwaitingReply = 2 };

// Listens to the line: reads the bytes, hands them to the frame decoder, and runs the
// line-state machine with the link timers RT1/RT2 that decides when this master may send and
// how long it waits for a reply. Waits block in the port until the next byte or deadline.
// Times are compared in whole milliseconds, as the line timer and gap time are defined.
class ReplyReceiver {
public:
    static constexpr std::size_t kReplyBufferSize = FrameDecoder::kReplyBufferSize;
    static constexpr double kTraceCharMs = 9.167; // character time used in trace entries
    // Link timers: RT1 for the primary and the secondary master, RT2 for both.
    static constexpr int kRt1PrimaryMs = 305;
    static constexpr int kRt1SecondaryMs = 380;
    static constexpr int kRt2Ms = 75;
    // After a reply time-out outside burst mode the line is this much sooner free than RT1
    // (1 ms for the primary master, 76 ms for the secondary).
    static constexpr int kTimeoutShortensRt1Ms = 304;
    // The longest frame the reply buffer takes, with the most preambles a frame has.
    static constexpr int kLongestFrameChars = 20 + static_cast<int>(kReplyBufferSize);
    static constexpr double kLongestFrameMs = kLongestFrameChars * kTraceCharMs;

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

    // The frame decoder's entries (see FrameDecoder).
    bool FeedByte(std::uint8_t byte) { return decoder_.FeedByte(byte); }
    int LastResult() const { return decoder_.LastResult(); }
    // Reads bytes one at a time until a frame completes or the line stays quiet for the gap
    // time (nothing in the queue when looked at, the gap time after the last byte); records the reception in the trace;
    // an unfinished frame is dropped. False without a port.
    bool ReceiveBytes(int waitingCount);
    // Before a request goes out: bytes still arriving (a late answer, another master, burst
    // traffic) are taken into the trace, until the line has been quiet for the gap time or
    // RT1 has passed, whichever comes first.
    void AwaitQuietLine();
    // One step of the line-state machine (Listening or AwaitingReply); returns a
    // ReceiveResult code. Without a port it does not wait: the line timer counts as elapsed.
    // While listening, other masters' frames restart the line timer; at lineDeadlineMs the
    // step gives up with kLineNeverFree, the state unchanged.
    int ReceiveStep(double lineDeadlineMs = std::numeric_limits<double>::infinity());
    void ResetDecoder() { decoder_.Reset(); }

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
    // What the reply to the request just sent must carry. While it is awaited, any other
    // complete frame is recorded as not the reply and the wait goes on.
    void ExpectReplyTo(const ReplyMatch& match)
    {
        expected_ = match;
        heardOther_ = false;
    }
    // Receptions ended because frames kept coming without a good one.
    std::uint64_t LineBusyCount() const { return lineBusy_; }
    bool BurstMode() const { return burstMode_; }

    // The last good frame, delimiter through check byte (empty before the first).
    std::span<const std::uint8_t> Reply() const { return decoder_.Reply(); }
    // The whole reply buffer; bytes past the last frame are 0.
    const std::array<std::uint8_t, kReplyBufferSize>& ReplyBuffer() const { return decoder_.ReplyBuffer(); }
    std::size_t ReplyLength() const { return decoder_.ReplyLength(); }
    // That frame read into its fields (nothing before the first).
    const std::optional<FrameView>& LastFrame() const { return decoder_.LastFrame(); }

    FrameTrace& Trace() { return trace_; }
    const FrameTrace& Trace() const { return trace_; }
    void ClearFrameTrace() { trace_.Clear(); }
    // A reply time-out entry at the current time.
    void RecordTimeout();

    const DecoderCounters& Counters() const { return decoder_.Counters(); }

private:
    // As ReceiveBytes, ending at untilMs at the latest.
    bool ReceiveBytes(int waitingCount, double untilMs);
    std::int64_t WholeNowMs() const;
    double TimeoutUntil(double deadlineMs) const;
    // The port's wait, cut into slices where the events want it; before a slice
    // LinkEvents::KeepResponsive is called when a slice's time has passed on the link's clock
    // since its last call. It ends as the port's wait would: when a byte is waiting or timeoutMs
    // has passed.
    bool WaitReadable(double timeoutMs);

    const Clock& clock_;
    LinkEvents& events_;
    const ConnectionState& state_;
    SerialPort* port_ = nullptr;
    double lastKeptResponsiveMs_ = -std::numeric_limits<double>::infinity();

    std::int64_t timerStart_ = 0;
    std::int64_t timerDuration_ = kRt1PrimaryMs;
    int rt1_ = kRt1SecondaryMs;
    int rt2_ = kRt2Ms;
    int gapTime_ = 0;
    LinkState linkState_ = LinkState::Listening;
    ReplyMatch expected_;
    bool lastFrameIsReply_ = false; // the frame ReceiveBytes completed answers the request
    bool heardOther_ = false; // a frame that was not the reply came while awaiting it
    double lastByteMs_ = -std::numeric_limits<double>::infinity();
    std::uint64_t lineBusy_ = 0;
    bool betweenFrames_ = true; // the last reception ended with a whole frame
    bool burstMode_ = false;
    std::optional<bool> shownBurst_;

    std::uint8_t pendingErrorFlags_ = 0;
    FrameDecoder decoder_ { state_.PrimaryMaster };
    FrameTrace trace_;
};

} // namespace lw
