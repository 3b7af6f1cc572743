/*
 * Decodes HART frames byte by byte in three phases: hunting for at least two 0xFF preambles and a
 * delimiter, collecting the header through its byte count, then the body through the check byte. A
 * completed frame is checked for size, check-byte parity and parse, classified against the master
 * role, and copied into the reply buffer; each completed frame ends in Reset.
 */
#include "FrameDecoder.h"

#include <algorithm>

namespace lw {

void FrameDecoder::Reset()
{
    phase_ = Phase::Hunting;
    preambleCount_ = 0;
    headerLength_ = 0;
    frameLength_ = 0;
    storePos_ = 0;
    xor_ = 0;
}

void FrameDecoder::Store(std::uint8_t byte)
{
    // Past the buffer only the position advances: the frame is read to its end, then dropped.
    if (storePos_ < work_.size())
        work_[storePos_] = byte;
    ++storePos_;
    // XOR of every stored byte, check byte included, so a good frame leaves it 0.
    xor_ ^= byte;
}

bool FrameDecoder::FeedByte(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::Hunting:
        if (byte == 0xFF) {
            ++preambleCount_;
            return false;
        }
        // A delimiter after fewer than two preambles, or any other byte, is ignored; the preamble
        // count is not cleared here, so preambles before such a byte still count.
        if (preambleCount_ < 2 || !IsFrameDelimiter(byte))
            return false;
        preambleCount_ = 0;
        storePos_ = 0;
        xor_ = 0;
        headerLength_ = FrameHeaderLength(byte);
        Store(byte);
        phase_ = Phase::Header;
        return false;
    case Phase::Header:
        Store(byte);
        if (storePos_ == headerLength_) {
            // The header always fits the buffer.
            frameLength_ = *FrameLength({ work_.data(), storePos_ });
            phase_ = Phase::Body;
        }
        return false;
    case Phase::Body:
        Store(byte);
        if (storePos_ == frameLength_)
            return CompleteFrame();
        return false;
    }
    return false;
}

bool FrameDecoder::CompleteFrame()
{
    std::optional<FrameView> frame;
    // Oversize is tested first: the check byte may still come out right, but the buffer holds only
    // part of the frame.
    if (storePos_ > work_.size())
        ++counters_.oversized;
    else if (xor_ != 0)
        ++counters_.badCheckByte;
    else
        frame = ParseFrame({ work_.data(), storePos_ });

    int result = ReceiveResult::kNone;
    if (frame) {
        const bool toUs = frame->primaryMaster == primaryMaster_;
        if (frame->expansionBytes != 0)
            result = ReceiveResult::kExpanded;
        else if (frame->type == FrameType::Stx)
            result = ReceiveResult::kStx;
        else if (frame->type == FrameType::Ack)
            result = toUs ? ReceiveResult::kAckToUs : ReceiveResult::kAckToOther;
        else
            result = toUs ? ReceiveResult::kBackToUs : ReceiveResult::kBackFromOther;
        // A reply to this master always starts with its response code and device status.
        if (result == ReceiveResult::kAckToUs && !frame->HasStatus()) {
            ++counters_.noStatus;
            frame.reset();
            result = ReceiveResult::kNone;
        }
    }
    const bool good = frame.has_value();
    if (good) {
        replyLength_ = storePos_;
        std::copy_n(work_.begin(), replyLength_, reply_.begin());
        // Clearing the tail keeps the rule that reply buffer bytes past the last frame are 0.
        std::fill(reply_.begin() + static_cast<std::ptrdiff_t>(replyLength_), reply_.end(), std::uint8_t { 0 });
        frame_ = std::move(frame);
    }
    lastResult_ = result;
    Reset();
    return good;
}

void FrameDecoder::DropCutFrame()
{
    // No frame was under way while hunting, so nothing is counted.
    if (!Hunting())
        ++counters_.cutByGap;
    Reset();
}

} // namespace lw
