/*
 * Reads typed values out of the data field of a parsed reply frame; a missing or incomplete frame
 * leaves the data empty. Every read goes byte by byte through DataByte, which gives 0 for any
 * index outside the data, so a short reply yields zeros rather than failing.
 */
#include "ReplyCodec.h"

#include "HartCodec.h"

namespace lw {

ReplyCodec::ReplyCodec(std::span<const std::uint8_t> frame)
    : ReplyCodec(ParseFrame(frame))
{
}

ReplyCodec::ReplyCodec(const std::optional<FrameView>& frame)
{
    if (frame && frame->Complete())
        data_ = frame->data;
}

std::uint8_t ReplyCodec::DataByte(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= data_.size())
        return 0;
    return data_[static_cast<std::size_t>(index)];
}

bool ReplyCodec::Carries(int index, int width) const
{
    if (index < 0 || width < 1)
        return false;
    return static_cast<std::size_t>(index) + static_cast<std::size_t>(width) <= data_.size();
}

std::uint32_t ReplyCodec::ReplyInt(int index, int width) const
{
    if (width == 1)
        return DataByte(index);
    // Only widths 1 and 4 are read; bytes 01 02 03 04 give 0x01020304.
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
    // Data bytes 3 (top two bits cleared) and 4 start the address; bytes 11 to 13 end it and also
    // form the returned 24-bit identification.
    longAddress
        = { static_cast<std::uint8_t>(DataByte(3) & 0x3F), DataByte(4), DataByte(11), DataByte(12), DataByte(13) };
    return (std::int32_t { DataByte(11) } << 16) | (std::int32_t { DataByte(12) } << 8) | DataByte(13);
}

} // namespace lw
