/*
 * Fills one fixed frame buffer with the next request. Each public builder picks the address and a
 * data source and hands them to Build, which checks the size, writes the fields and appends the
 * check byte. A refused size or address clears frameLength_, so no earlier frame stays sendable.
 */
#include "RequestEncoder.h"

#include "Format.h"
#include "HartCodec.h"
#include "HexText.h"

#include <algorithm>

namespace lw {

namespace {
constexpr std::uint8_t kShortStx = 0x02;
constexpr std::uint8_t kLongStx = 0x82;
} // namespace

template <class ByteAt>
int RequestEncoder::Build(
    bool longFrame, std::span<const std::uint8_t> address, int command, int byteCount, ByteAt byteAt)
{
    // Short form: 1 + 1 + 2 = 4 bytes; long form: 1 + 5 + 2 = 8.
    const std::size_t header = 1 + address.size() + 2; // delimiter, address, command, byte count
    // The trailing 1 is the check byte. For example, a long frame with 3 data bytes is 8 + 3 + 1 =
    // 12 bytes and fits while the preambles are at most 116. A byteCount of -1 passed for
    // oversized data is refused here.
    if (byteCount < 0 || byteCount > 255 || !FitsWithPreambles(header + static_cast<std::size_t>(byteCount) + 1)) {
        frameLength_ = 0;
        return -1;
    }
    std::size_t n = 0;
    frame_[n++] = longFrame ? kLongStx : kShortStx;
    for (const std::uint8_t b : address)
        frame_[n++] = b;
    frame_[n++] = static_cast<std::uint8_t>(command);
    frame_[n++] = static_cast<std::uint8_t>(byteCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(byteCount); ++i)
        frame_[n++] = byteAt(i);
    // The check byte covers everything from the delimiter through the last data byte.
    frame_[n] = CheckByte({ frame_.data(), n });
    frameLength_ = n + 1;
    return 0;
}

std::array<std::uint8_t, 5> RequestEncoder::Address() const
{
    if (!longFrames_)
        return { MasterBit() };
    // The top bit of the first address byte carries the master bit in place of LongAddress[0]'s
    // own top bit.
    return { static_cast<std::uint8_t>((state_.LongAddress[0] & 0x7F) | MasterBit()), state_.LongAddress[1],
        state_.LongAddress[2], state_.LongAddress[3], state_.LongAddress[4] };
}

int RequestEncoder::BuildRequest(int command, int byteCount, std::string_view hex)
{
    const auto address = Address();
    return Build(longFrames_, std::span(address).first(longFrames_ ? 5 : 1), command, byteCount,
        [hex](std::size_t i) { return ScanHexByte(hex, 2 * i).value_or(0); });
}

int RequestEncoder::BuildRequest(int command, std::span<const std::uint8_t> data)
{
    const auto address = Address();
    return Build(longFrames_, std::span(address).first(longFrames_ ? 5 : 1), command,
        data.size() > 255 ? -1 : static_cast<int>(data.size()), [data](std::size_t i) { return data[i]; });
}

int RequestEncoder::BuildPollRequest(
    int pollingAddress, bool primaryMaster, int command, std::span<const std::uint8_t> data)
{
    if (pollingAddress < 0 || pollingAddress > 63) {
        frameLength_ = 0;
        return -1;
    }
    // For example, polling address 5 from the primary master goes out as 0x85.
    const std::uint8_t address[] = { static_cast<std::uint8_t>(pollingAddress | (primaryMaster ? 0x80 : 0x00)) };
    return Build(false, address, command, data.size() > 255 ? -1 : static_cast<int>(data.size()),
        [data](std::size_t i) { return data[i]; });
}

int RequestEncoder::LoadRawFrame(int kind, std::string_view hex)
{
    if (kind != 5)
        return -1;
    // Only whole pairs count: 10 characters give m = 5, with four bytes scanned and the fifth pair
    // replaced.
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
