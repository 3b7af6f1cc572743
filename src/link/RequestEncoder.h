#pragma once

#include "ConnectionState.h"
#include "Format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lw {

// Builds the one request frame the link sends next (delimiter through check byte, without
// preambles) from request data given as bytes, or as hex text where a person typed them.
//
// Hex text: byte i is read at character 2i by a scanner that skips white space and takes at
// most two hex digits. A pair that is missing or does not scan sends 0x00.
//
// Size limit: preambles and frame go out in one 128-byte transmit buffer. A build that would
// not fit with the current preamble count is refused (-1) and leaves no frame, so a stale
// request is never sent in its place.
class RequestEncoder {
public:
    static constexpr std::size_t kTransmitBufferSize = 128;
    static constexpr std::size_t kMaxFrameLength = 127;

    explicit RequestEncoder(const ConnectionState& state)
        : state_(state)
    {
    }

    // Builds the request for `command` with `byteCount` data bytes read from hex text, in the
    // current frame form, addressed to polling address 0 (short) or LongAddress (long).
    // 0 on success; -1 when the byte count is negative or the frame would not fit.
    int BuildRequest(int command, int byteCount, std::string_view hex);
    // The same with the data as bytes: 0 on success; -1 when the frame would not fit (or holds
    // more than 255 data bytes).
    int BuildRequest(int command, std::span<const std::uint8_t> data);
    // A short frame to `pollingAddress` (0..63) whatever the current frame form, with the master
    // bit given; 0 on success, -1 when the address is out of range or the frame would not fit.
    int BuildPollRequest(int pollingAddress, bool primaryMaster, int command, std::span<const std::uint8_t> data);
    // Loads a complete frame from hex text (kind 5 only): all pairs but the last are the
    // bytes, the last pair is replaced by the check byte. 0 on success; any other kind
    // leaves the frame unchanged and returns -1; a frame that would not fit is refused (-1,
    // no frame).
    int LoadRawFrame(int kind, std::string_view hex);

    void SetLongFrames() { longFrames_ = true; }
    void SetShortFrames() { longFrames_ = false; }
    bool LongFrames() const { return longFrames_; }
    // Count of 0xFF bytes ahead of every frame (negative counts as 0).
    void SetPreambles(int count) { preambles_ = count < 0 ? 0 : count; }
    int Preambles() const { return preambles_; }

    std::span<const std::uint8_t> Frame() const { return { frame_.data(), frameLength_ }; }
    std::size_t FrameLength() const { return frameLength_; }

    // True when the frame exists and fits the transmit buffer with the current preambles.
    bool FrameFits() const { return frameLength_ > 0 && FitsWithPreambles(frameLength_); }

private:
    // Delimiter, address, command, byte count, the data byteAt(i) gives and the check byte.
    template <class ByteAt>
    int Build(bool longFrame, std::span<const std::uint8_t> address, int command, int byteCount, ByteAt byteAt);

    bool FitsWithPreambles(std::size_t frameLength) const
    {
        return frameLength <= kMaxFrameLength
            && static_cast<std::size_t>(preambles_) + frameLength <= kTransmitBufferSize;
    }
    std::uint8_t MasterBit() const { return state_.PrimaryMaster ? 0x80 : 0x00; }
    // The request's address in the current frame form: 1 or the first 5 bytes.
    std::array<std::uint8_t, 5> Address() const;

    const ConnectionState& state_;
    bool longFrames_ = false;
    int preambles_ = 5;
    std::array<std::uint8_t, kMaxFrameLength> frame_ {};
    std::size_t frameLength_ = 0;
};

} // namespace lw
