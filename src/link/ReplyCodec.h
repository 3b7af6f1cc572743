#pragma once

#include "ConnectionState.h"
#include "FrameView.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lw {

// Reads reply fields by data index: 0 is the response code, 1 the device status, n >= 2 is
// command data byte n - 2, wherever the frame's address form puts the data. A field byte
// outside the frame's data (the check byte and anything after it) reads as 0, so a short
// reply never shows bytes of an earlier frame; a frame cut short before its check byte has
// no data.
class ReplyCodec {
public:
    // A frame from its delimiter through its check byte.
    explicit ReplyCodec(std::span<const std::uint8_t> frame);
    // A frame already read (nothing: no frame).
    explicit ReplyCodec(const std::optional<FrameView>& frame);

    // Width 1: one byte; width 4: four bytes big-endian; any other width: 0.
    std::uint32_t ReplyInt(int index, int width) const;
    // The HART float (most significant byte first) at index.
    float ReplyFloat(int index) const;
    // The four bytes at index taken least significant first.
    float ReplyFloatLE(int index) const;
    // After a command 0 reply: fills longAddress with index 3 & 0x3F, index 4 and indexes
    // 11..13, and returns the device identification (index 11..13 as one number).
    std::int32_t TakeLongAddress(std::array<std::uint8_t, 5>& longAddress) const;

    std::uint8_t DataByte(int index) const;
    // True when the frame's data hold all `width` bytes from index on: an error reply that
    // carries only the two status bytes holds none of a read's fields.
    bool Carries(int index, int width) const;

private:
    std::vector<std::uint8_t> data_; // the frame's data, response code first
};

} // namespace lw
