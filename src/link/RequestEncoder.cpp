#include "RequestEncoder.h"

#include "Format.h"
#include "HartCodec.h"
#include "HexText.h"

#include <algorithm>

namespace lw {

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

} // namespace lw
