#include "ReplyCodec.h"

#include "HartCodec.h"

namespace lw {

std::uint8_t ReplyCodec::DataByte(int index) const
{
    if (index < 0 || frame_.empty())
        return 0;
    const std::size_t offset = frame_[0] == 0x06 ? 4 : 8;
    const std::size_t pos = offset + static_cast<std::size_t>(index);
    return pos + 1 < frame_.size() ? frame_[pos] : 0; // the last byte is the check byte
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
