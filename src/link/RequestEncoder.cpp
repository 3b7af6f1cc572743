#include "RequestEncoder.h"

#include "Format.h"
#include "HartCodec.h"
#include "HexText.h"

#include <algorithm>

namespace lw {

namespace {

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < RequestEncoder::kSlotCount;
}

} // namespace

int RequestEncoder::FormatData(int slot, const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    const int result = FormatDataV(slot, fmt, args);
    va_end(args);
    return result;
}

int RequestEncoder::FormatDataV(int slot, const char* fmt, std::va_list args)
{
    if (!ValidSlot(slot))
        return 0;
    auto& text = slots_[static_cast<std::size_t>(slot)];
    FormatInto(text.data(), text.size(), fmt, args);
    return slot;
}

int RequestEncoder::BuildRequest(int command, int byteCount, std::string_view hex)
{
    const std::size_t header = longFrames_ ? 8 : 4; // delimiter, address, command, byte count
    if (byteCount < 0 || byteCount > 255 || !FitsWithPreambles(header + static_cast<std::size_t>(byteCount) + 1)) {
        frameLength_ = 0;
        return -1;
    }
    std::size_t n = 0;
    if (longFrames_) {
        frame_[n++] = 0x82;
        frame_[n++] = static_cast<std::uint8_t>((state_.LongAddress[0] & 0x7F) | MasterBit());
        for (std::size_t i = 1; i < 5; ++i)
            frame_[n++] = state_.LongAddress[i];
    } else {
        frame_[n++] = 0x02;
        frame_[n++] = MasterBit();
    }
    frame_[n++] = static_cast<std::uint8_t>(command);
    frame_[n++] = static_cast<std::uint8_t>(byteCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(byteCount); ++i)
        frame_[n++] = ScanHexByte(hex, 2 * i).value_or(0);
    frame_[n] = CheckByte({ frame_.data(), n });
    frameLength_ = n + 1;
    return 0;
}

int RequestEncoder::BuildRequestFromSlot(int command, int byteCount, int slot)
{
    if (!ValidSlot(slot)) {
        frameLength_ = 0;
        return -1;
    }
    return BuildRequest(command, byteCount, Slot(slot));
}

int RequestEncoder::LoadRawFrame(int kind, std::string_view hex)
{
    if (kind != 5)
        return -1;
    const std::size_t m = UpToNul(hex).size() / 2;
    if (m == 0 || !FitsWithPreambles(m)) {
        frameLength_ = 0;
        return -1;
    }
    for (std::size_t i = 0; i + 1 < m; ++i)
        frame_[i] = ScanHexByte(hex, 2 * i).value_or(0);
    frame_[m - 1] = CheckByte({ frame_.data(), m - 1 });
    frameLength_ = m;
    return 0;
}

std::optional<std::string> RequestEncoder::CopySlot(int dst, int src)
{
    if (!ValidSlot(dst) || !ValidSlot(src))
        return std::nullopt;
    if (dst != src)
        slots_[static_cast<std::size_t>(dst)] = slots_[static_cast<std::size_t>(src)];
    return std::string(Slot(dst));
}

std::string_view RequestEncoder::Slot(int slot) const
{
    if (!ValidSlot(slot))
        return {};
    const auto& text = slots_[static_cast<std::size_t>(slot)];
    const auto end = std::find(text.begin(), text.end(), '\0');
    return { text.data(), static_cast<std::size_t>(end - text.begin()) };
}

} // namespace lw
