#pragma once

#include "FrameView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lw {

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
    static constexpr int kLineNeverFree = 8; // listening: frames kept the line past the deadline
    static constexpr int kExpanded = 10; // a delimiter announcing expansion bytes
};

// Frames the decoder refused; none of them is ever reported as a frame.
struct DecoderCounters {
    std::uint32_t badCheckByte = 0;
    std::uint32_t oversized = 0; // longer than the reply buffer, dropped whole
    std::uint32_t cutByGap = 0; // the line went quiet for the gap time inside a frame
    std::uint32_t noStatus = 0; // an ACK too short to hold a response code and device status
};

// Turns line bytes into HART frames: hunts for two preambles and a delimiter, reads the
// header through the byte count, then the data and check byte the count announces, and
// classifies the frame against this master's role. The last good frame stays in the reply
// buffer. Driven by the frame's own byte count, never by silence: the caller decides when
// the line has been quiet too long and drops an unfinished frame.
class FrameDecoder {
public:
    static constexpr std::size_t kReplyBufferSize = 100;

    // `primaryMaster` is read at each completed frame: the role may change between frames.
    explicit FrameDecoder(const bool& primaryMaster)
        : primaryMaster_(primaryMaster)
    {
    }

    // Decodes one byte; true when it completed a good frame, whose kind LastResult() gives
    // and which the reply buffer then holds. A frame with a wrong check byte or longer than
    // the reply buffer, and a reply to this master without response code and device status,
    // is dropped (counted in Counters()) and the hunt starts again.
    bool FeedByte(std::uint8_t byte);
    int LastResult() const { return lastResult_; }
    // Back to hunting; an unfinished frame is dropped.
    void Reset();
    // Drops an unfinished frame because the line went quiet inside it (counted).
    void DropCutFrame();
    // Between frames: no delimiter seen since the last frame or reset.
    bool Hunting() const { return phase_ == Phase::Hunting; }
    void ForgetResult() { lastResult_ = ReceiveResult::kNone; }

    // The last good frame, delimiter through check byte (empty before the first).
    std::span<const std::uint8_t> Reply() const { return { reply_.data(), replyLength_ }; }
    // The same frame read into its fields (nothing before the first).
    const std::optional<FrameView>& LastFrame() const { return frame_; }
    // The whole reply buffer; bytes past the last frame are 0.
    const std::array<std::uint8_t, kReplyBufferSize>& ReplyBuffer() const { return reply_; }
    std::size_t ReplyLength() const { return replyLength_; }
    const DecoderCounters& Counters() const { return counters_; }

private:
    enum class Phase : std::uint8_t { Hunting, Header, Body };

    bool CompleteFrame();
    void Store(std::uint8_t byte);

    const bool& primaryMaster_;
    Phase phase_ = Phase::Hunting;
    int preambleCount_ = 0;
    std::size_t headerLength_ = 0; // delimiter through byte count
    std::size_t frameLength_ = 0; // known once the header is in
    std::size_t storePos_ = 0;
    std::uint8_t xor_ = 0;
    int lastResult_ = ReceiveResult::kNone;
    std::array<std::uint8_t, kReplyBufferSize> work_ {};
    std::array<std::uint8_t, kReplyBufferSize> reply_ {};
    std::size_t replyLength_ = 0;
    std::optional<FrameView> frame_;
    DecoderCounters counters_;
};

} // namespace lw
