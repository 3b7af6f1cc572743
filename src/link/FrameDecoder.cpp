#include "FrameDecoder.h"

#include <algorithm>

namespace lw {

void FrameDecoder::Reset()
{
    phase_ = Phase::Hunting;
    preambleCount_ = 0;
    addressLeft_ = 0;
    dataLeft_ = 0;
    byteCount_ = 0;
    storePos_ = 0;
    xor_ = 0;
    kind_ = ReceiveResult::kNone;
}

void FrameDecoder::Store(std::uint8_t byte)
{
    // Past the buffer only the position advances: the frame is read to its end, then dropped.
    if (storePos_ < work_.size())
        work_[storePos_] = byte;
    ++storePos_;
    xor_ ^= byte;
}

bool FrameDecoder::FeedByte(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::Hunting: {
        if (byte == 0xFF) {
            ++preambleCount_;
            return false;
        }
        const int type = byte & 0x07;
        if (preambleCount_ < 2 || (type != 1 && type != 2 && type != 6))
            return false;
        const int expansion = (byte >> 5) & 0x03;
        addressLeft_ = ((byte & 0x80) ? 5 : 1) + expansion;
        if (expansion != 0)
            kind_ = ReceiveResult::kExpanded;
        else
            kind_ = type == 1 ? ReceiveResult::kBackToUs : type == 2 ? ReceiveResult::kStx : ReceiveResult::kAckToUs;
        preambleCount_ = 0;
        storePos_ = 0;
        xor_ = 0;
        Store(byte);
        phase_ = Phase::Address;
        return false;
    }
    case Phase::Address:
        Store(byte);
        if (--addressLeft_ == 0)
            phase_ = Phase::Command;
        return false;
    case Phase::Command:
        Store(byte);
        phase_ = Phase::ByteCount;
        return false;
    case Phase::ByteCount:
        Store(byte);
        byteCount_ = byte;
        dataLeft_ = byte + 1; // the check byte included
        phase_ = Phase::Data;
        return false;
    case Phase::Data:
        Store(byte);
        if (--dataLeft_ == 0)
            return CompleteFrame();
        return false;
    }
    return false;
}

bool FrameDecoder::CompleteFrame()
{
    bool good = true;
    if (storePos_ > work_.size()) {
        ++counters_.oversized;
        good = false;
    } else if (xor_ != 0) {
        ++counters_.badCheckByte;
        good = false;
    } else if (kind_ == ReceiveResult::kAckToUs && byteCount_ < 2 && ((work_[1] & 0x80) != 0) == primaryMaster_) {
        // A reply to this master always starts with its response code and device status.
        ++counters_.noStatus;
        good = false;
    }
    if (good) {
        replyLength_ = storePos_;
        std::copy_n(work_.begin(), replyLength_, reply_.begin());
        std::fill(reply_.begin() + static_cast<std::ptrdiff_t>(replyLength_), reply_.end(), std::uint8_t { 0 });
        const bool masterBit = (reply_[1] & 0x80) != 0;
        int result = kind_;
        if (result == ReceiveResult::kAckToUs && masterBit != primaryMaster_)
            result = ReceiveResult::kAckToOther;
        else if (result == ReceiveResult::kBackToUs && masterBit != primaryMaster_)
            result = ReceiveResult::kBackFromOther;
        lastResult_ = result;
    } else {
        lastResult_ = ReceiveResult::kNone;
    }
    Reset();
    return good;
}

void FrameDecoder::DropCutFrame()
{
    if (!Hunting())
        ++counters_.cutByGap;
    Reset();
}

} // namespace lw
