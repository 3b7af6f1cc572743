#include "ReplyCodec.h"

#include "HartCodec.h"

namespace lw {

namespace {
// Where data index 0 lies after the delimiter: short ACK frames have a one-byte address.
std::size_t DataOffset(std::span<const std::uint8_t> frame)
{
    return frame[0] == 0x06 ? 4 : 8;
}
} // namespace

std::uint8_t ReplyCodec::DataByte(int index) const
{
    if (index < 0 || frame_.empty())
        return 0;
    const std::size_t pos = DataOffset(frame_) + static_cast<std::size_t>(index);
    return pos + 1 < frame_.size() ? frame_[pos] : 0; // the last byte is the check byte
}

bool ReplyCodec::Carries(int index, int width) const
{
    if (index < 0 || width < 1 || frame_.empty())
        return false;
    const std::size_t end = DataOffset(frame_) + static_cast<std::size_t>(index) + static_cast<std::size_t>(width);
    return end < frame_.size(); // the check byte follows the data
}

std::uint32_t ReplyCodec::ReplyInt(int index, int width) const
{
    if (width == 1)
        return DataByte(index);
    if (width != 4)
        return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | DataByte(index + i);
    return value;
}

float ReplyCodec::ReplyFloat(int index) const
{
    const std::uint8_t b[4] = { DataByte(index), DataByte(index + 1), DataByte(index + 2), DataByte(index + 3) };
    return FloatFromBytesBE(b);
}

float ReplyCodec::ReplyFloatLE(int index) const
{
    const std::uint8_t b[4] = { DataByte(index), DataByte(index + 1), DataByte(index + 2), DataByte(index + 3) };
    return FloatFromBytesLE(b);
}

std::int32_t ReplyCodec::TakeLongAddress(std::array<std::uint8_t, 5>& longAddress) const
{
    longAddress
        = { static_cast<std::uint8_t>(DataByte(3) & 0x3F), DataByte(4), DataByte(11), DataByte(12), DataByte(13) };
    return (std::int32_t { DataByte(11) } << 16) | (std::int32_t { DataByte(12) } << 8) | DataByte(13);
}

} // namespace lw
