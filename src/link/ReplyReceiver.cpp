#include "ReplyReceiver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lw {

std::int64_t ReplyReceiver::WholeNowMs() const
{
    return static_cast<std::int64_t>(std::floor(NowMs()));
}

double ReplyReceiver::TimeoutUntil(double deadlineMs) const
{
    // Rounding can leave the clock a hair short of a deadline that is not quite reachable in
    // doubles (last + gap - last < gap); a minimal step then still moves time on.
    constexpr double kMinimalWaitMs = 0.001;
    return std::max(deadlineMs - NowMs(), kMinimalWaitMs);
}

void ReplyReceiver::StartLineTimer(std::int64_t startMs, std::int64_t durationMs)
{
    timerStart_ = startMs;
    timerDuration_ = durationMs;
}

bool ReplyReceiver::LineTimerElapsed() const
{
    const double elapsed = std::floor(NowMs() - static_cast<double>(timerStart_));
    return elapsed >= static_cast<double>(timerDuration_);
}

namespace {
// Longer than any preamble train (at most 20) with some noise before it.
constexpr int kMaxHuntingRun = 64;
}

bool ReplyReceiver::ReceiveBytes(int waitingCount)
{
    const std::uint8_t initialErrors = pendingErrorFlags_;
    pendingErrorFlags_ = 0;
    decoder_.ForgetResult();
    if (port_ == nullptr)
        return false;

    const double callTime = NowMs();
    double lastByteTime = callTime;
    std::vector<std::uint8_t> bytes;
    std::uint8_t errorFlags = initialErrors;
    std::uint8_t errorPosition = initialErrors != 0 ? 0 : 0xFF;
    int waiting = waitingCount;
    bool complete = false;
    int huntingRun = 0; // bytes read since the decoder last left Hunting

    for (;;) {
        if (waiting > 0) {
            waiting = 0; // the status is queried again before the next byte
            std::uint8_t byte = 0;
            if (!port_->ReadByte(byte))
                continue;
            lastByteTime = NowMs();
            bytes.push_back(byte);
            if (FeedByte(byte)) {
                complete = true;
                break;
            }
            // Bytes that never start a frame (noise, a stuck line) must not hold the line state
            // machine for ever: a run longer than any preamble train ends the reception once
            // the line timer has run out.
            huntingRun = decoder_.Hunting() ? huntingRun + 1 : 0;
            if (huntingRun > kMaxHuntingRun && LineTimerElapsed())
                break;
            continue;
        }
        // The queue is looked at before the silence is judged: a byte already waiting when this
        // side looks was not late, however late this side itself was scheduled. The clock is
        // read first, so an empty queue after it means the line really was quiet that long.
        const bool gapOver = std::floor(NowMs() - lastByteTime) >= gapTime_;
        PortStatus status;
        if (port_->QueryStatus(status)) {
            waiting = status.bytesWaiting;
            if (status.errorFlags != 0) {
                errorFlags |= status.errorFlags;
                errorPosition = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 0xFE));
            }
            if (waiting > 0)
                continue;
        }
        if (gapOver)
            break;
        port_->WaitReadable(TimeoutUntil(lastByteTime + gapTime_));
    }

    if (!bytes.empty()) {
        TraceEntry entry;
        entry.byteCount = static_cast<std::int32_t>(bytes.size());
        entry.startMs = callTime - (waitingCount - 1) * kTraceCharMs;
        entry.endMs = lastByteTime;
        entry.errorPosition = errorPosition;
        entry.errorFlags = errorFlags;
        entry.bytes = std::move(bytes);
        trace_.Add(std::move(entry));
    }
    decoder_.DropCutFrame(); // nothing to drop after a complete frame
    return complete;
}

void ReplyReceiver::RecordTimeout()
{
    TraceEntry entry;
    entry.kind = TraceKind::Timeout;
    entry.startMs = entry.endMs = static_cast<double>(WholeNowMs());
    trace_.Add(std::move(entry));
}

int ReplyReceiver::ReceiveStep()
{
    if (linkState_ == LinkState::LineFree)
        return ReceiveResult::kLineFree;
    for (;;) {
        PortStatus status;
        const bool queried = port_ != nullptr && port_->QueryStatus(status);
        if (queried)
            pendingErrorFlags_ |= status.errorFlags; // kept for the reception that follows
        // While this master's request is still going out, nothing on the line answers it: a
        // frame complete by then (say a late answer to the previous attempt, colliding with
        // this one) stays in the trace only, and the wait goes on for the real reply. Taken as
        // the reply, it would start RT2 early and put the next request on the wire right
        // behind this one, every later reply then answering the request before.
        if (queried && status.bytesWaiting > 0 && ReceiveBytes(status.bytesWaiting)) {
            const bool heardWhileSending = linkState_ == LinkState::AwaitingReply && NowMs() < sendingUntilMs_;
            if (!heardWhileSending) {
                const int result = decoder_.LastResult();
                UpdateBurstIndicators();
                if (linkState_ == LinkState::AwaitingReply) {
                    const bool toUs = result == ReceiveResult::kAckToUs && !burstMode_;
                    StartLineTimer(WholeNowMs(), toUs ? rt2_ : rt1_);
                    linkState_ = LinkState::Listening;
                    return result;
                }
                const bool otherAck = result == ReceiveResult::kAckToOther;
                if (result == ReceiveResult::kBackFromOther || (otherAck && !burstMode_)) {
                    linkState_ = LinkState::LineFree;
                    return result;
                }
                if (result == ReceiveResult::kStx || result == ReceiveResult::kBackToUs || otherAck)
                    StartLineTimer(WholeNowMs(), rt1_);
                // A reply to us or a frame with expansion bytes leaves the timer running.
            }
        }
        if (port_ == nullptr || LineTimerElapsed()) {
            if (linkState_ == LinkState::AwaitingReply) {
                RecordTimeout();
                StartLineTimer(WholeNowMs(), burstMode_ ? rt1_ : rt1_ - kTimeoutShortensRt1Ms);
                linkState_ = LinkState::Listening;
                return ReceiveResult::kNoReply;
            }
            burstMode_ = false;
            linkState_ = LinkState::LineFree;
            return ReceiveResult::kLineFree;
        }
        port_->WaitReadable(TimeoutUntil(static_cast<double>(timerStart_ + timerDuration_)));
    }
}

void ReplyReceiver::UpdateBurstIndicators()
{
    const auto& reply = decoder_.ReplyBuffer();
    const std::uint8_t delimiter = reply[0];
    if (delimiter != 0x86 && delimiter != 0x81 && delimiter != 0x06)
        return;
    burstMode_ = (reply[1] & 0x40) != 0;
    if (shownBurst_ != burstMode_) {
        shownBurst_ = burstMode_;
        events_.BurstModeChanged(burstMode_);
    }
}

void ReplyReceiver::SetMasterTimers()
{
    rt1_ = state_.PrimaryMaster ? kRt1PrimaryMs : kRt1SecondaryMs;
    rt2_ = kRt2Ms;
}

} // namespace lw
