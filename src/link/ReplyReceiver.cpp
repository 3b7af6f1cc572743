#include "ReplyReceiver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "CarrierSource.h"
#include "Format.h"

namespace lw {

std::int64_t ReplyReceiver::WholeNowMs() const
{
    return static_cast<std::int64_t>(std::floor(NowMs()));
}

namespace {
// Rounding can leave the clock a hair short of a deadline that is not quite reachable in
// doubles (last + gap - last < gap); a minimal step then still moves time on.
constexpr double kMinimalWaitMs = 0.001;
// Short enough that a window handling its events between slices answers a click at once.
constexpr double kWaitSliceMs = 20.0;
} // namespace

double ReplyReceiver::TimeoutUntil(double deadlineMs) const
{
    return std::max(deadlineMs - NowMs(), kMinimalWaitMs);
}

bool ReplyReceiver::WaitReadable(double timeoutMs)
{
    if (!events_.WantsToKeepResponsive())
        return port_->WaitReadable(timeoutMs);
    const double untilMs = NowMs() + timeoutMs;
    double leftMs = timeoutMs;
    for (;;) {
        // Also on a line where bytes keep coming and no single wait is long (noise).
        if (NowMs() - lastKeptResponsiveMs_ >= kWaitSliceMs) {
            events_.KeepResponsive();
            lastKeptResponsiveMs_ = NowMs();
            if (port_ == nullptr)
                return false;
            leftMs = std::max(untilMs - NowMs(), kMinimalWaitMs);
        }
        if (leftMs <= kWaitSliceMs)
            return port_->WaitReadable(leftMs);
        if (port_->WaitReadable(kWaitSliceMs))
            return true;
        leftMs = std::max(untilMs - NowMs(), kMinimalWaitMs);
    }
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
} // namespace

bool ReplyReceiver::ReceiveBytes(int waitingCount)
{
    return ReceiveBytes(waitingCount, std::numeric_limits<double>::infinity());
}

bool ReplyReceiver::ReceiveBytes(int waitingCount, double untilMs)
{
    const std::uint8_t initialErrors = pendingErrorFlags_;
    pendingErrorFlags_ = 0;
    decoder_.ForgetResult();
    lastFrameIsReply_ = false;
    if (port_ == nullptr)
        return false;

    const double callTime = NowMs();
    const double limitMs = std::min(untilMs, callTime + kLongestFrameMs);
    double lastByteTime = callTime;
    std::vector<std::uint8_t> bytes;
    std::uint8_t errorFlags = initialErrors;
    std::uint8_t errorPosition = initialErrors != 0 ? 0 : 0xFF;
    int waiting = waitingCount;
    bool complete = false;
    bool busy = false; // ended by the bound, not by a frame or a quiet line
    int huntingRun = 0; // bytes read since the decoder last left Hunting

    for (;;) {
        if (waiting > 0) {
            waiting = 0; // the status is queried again before the next byte
            std::uint8_t byte = 0;
            if (!port_->ReadByte(byte))
                continue;
            lastByteTime = NowMs();
            lastByteMs_ = lastByteTime;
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
            // Nor do frames that never complete (a wrong check byte, a byte count too large):
            // no reception lasts longer than the longest frame, whatever the decoder's state.
            if (lastByteTime >= limitMs || bytes.size() >= static_cast<std::size_t>(kLongestFrameChars)) {
                busy = lastByteTime < untilMs;
                break;
            }
            continue;
        }
        // The queue is looked at before the silence is judged: a byte already waiting when this
        // side looks was not late, however late this side itself was scheduled. The clock is
        // read first, so an empty queue after it means the line really was quiet that long.
        const double now = NowMs();
        const bool gapOver = std::floor(now - lastByteTime) >= gapTime_;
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
        if (gapOver || now >= limitMs)
            break;
        WaitReadable(TimeoutUntil(std::min(lastByteTime + gapTime_, limitMs)));
    }

    betweenFrames_ = complete;
    if (complete) {
        // While a reply is awaited only the answer to the request ends the wait; an answer to
        // this master heard while none is awaited answers nothing either.
        const bool ackToUs = decoder_.LastResult() == ReceiveResult::kAckToUs;
        lastFrameIsReply_ = linkState_ == LinkState::AwaitingReply && ackToUs && expected_.AnsweredBy(Reply());
    }
    if (!bytes.empty()) {
        TraceEntry entry;
        entry.byteCount = static_cast<std::int32_t>(bytes.size());
        // Dated when this side saw them: a peer may deliver a whole frame at once, so nothing
        // says the bytes came in at line speed. The trace keeps the order of entries.
        entry.startMs = callTime;
        entry.endMs = lastByteTime;
        entry.errorPosition = errorPosition;
        entry.errorFlags = errorFlags;
        entry.notTheReply = complete && !lastFrameIsReply_
            && (linkState_ == LinkState::AwaitingReply || decoder_.LastResult() == ReceiveResult::kAckToUs);
        entry.bytes = std::move(bytes);
        entry.carrier = TakeCarriers(*port_, CarrierSource::Carried::Received);
        trace_.Add(std::move(entry));
    }
    decoder_.DropCutFrame(); // nothing to drop after a complete frame
    if (busy) {
        ++lineBusy_;
        events_.Log(Format("*** Line busy with invalid frames: a reception ended after %d ms without a good frame",
            static_cast<int>(std::lround(lastByteTime - callTime))));
    }
    return complete;
}

void ReplyReceiver::AwaitQuietLine()
{
    if (port_ == nullptr)
        return;
    const double limitMs = NowMs() + rt1_;
    for (;;) {
        const double now = NowMs();
        PortStatus status;
        if (port_->QueryStatus(status) && status.bytesWaiting > 0) {
            pendingErrorFlags_ |= status.errorFlags;
            if (ReceiveBytes(status.bytesWaiting, limitMs))
                UpdateBurstIndicators();
            if (NowMs() >= limitMs)
                return;
            continue;
        }
        // Right after a whole frame, with nothing more queued, the line is between frames.
        if (betweenFrames_ || std::floor(now - lastByteMs_) >= gapTime_ || now >= limitMs)
            return;
        WaitReadable(TimeoutUntil(std::min(lastByteMs_ + gapTime_, limitMs)));
    }
}

void ReplyReceiver::RecordTimeout()
{
    TraceEntry entry;
    entry.kind = TraceKind::Timeout;
    entry.startMs = entry.endMs = static_cast<double>(WholeNowMs());
    trace_.Add(std::move(entry));
}

int ReplyReceiver::ReceiveStep(double lineDeadlineMs)
{
    if (linkState_ == LinkState::LineFree)
        return ReceiveResult::kLineFree;
    for (;;) {
        PortStatus status;
        const bool queried = port_ != nullptr && port_->QueryStatus(status);
        if (queried)
            pendingErrorFlags_ |= status.errorFlags; // kept for the reception that follows
        if (queried && status.bytesWaiting > 0 && ReceiveBytes(status.bytesWaiting)) {
            const int result = decoder_.LastResult();
            UpdateBurstIndicators();
            if (linkState_ == LinkState::AwaitingReply) {
                // Only the answer to the request ends the wait. Anything else (a late answer to
                // an earlier request, another master's traffic, a burst frame) stays in the
                // trace, and the reply may still come inside the window.
                if (lastFrameIsReply_) {
                    StartLineTimer(WholeNowMs(), burstMode_ ? rt1_ : rt2_);
                    linkState_ = LinkState::Listening;
                    return result;
                }
                heardOther_ = true;
            } else {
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
                // Traffic that was not the reply used the line: it is left quiet for RT1.
                const bool fullRt1 = burstMode_ || heardOther_;
                StartLineTimer(WholeNowMs(), fullRt1 ? rt1_ : rt1_ - kTimeoutShortensRt1Ms);
                linkState_ = LinkState::Listening;
                return ReceiveResult::kNoReply;
            }
            burstMode_ = false;
            linkState_ = LinkState::LineFree;
            return ReceiveResult::kLineFree;
        }
        if (linkState_ == LinkState::Listening && NowMs() >= lineDeadlineMs)
            return ReceiveResult::kLineNeverFree;
        const double timerEnd = static_cast<double>(timerStart_ + timerDuration_);
        WaitReadable(TimeoutUntil(linkState_ == LinkState::Listening ? std::min(timerEnd, lineDeadlineMs) : timerEnd));
    }
}

void ReplyReceiver::UpdateBurstIndicators()
{
    // Replies in either address form and long burst frames of an asynchronous line, without
    // expansion bytes, tell whether the device bursts.
    const std::optional<FrameView>& frame = decoder_.LastFrame();
    if (!frame || frame->physicalLayer != 0 || frame->expansionBytes != 0 || frame->type == FrameType::Stx
        || (frame->type == FrameType::Back && !frame->longAddress))
        return;
    burstMode_ = frame->burst;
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
