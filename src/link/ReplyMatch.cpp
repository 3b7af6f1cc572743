#include "ReplyMatch.h"

#include <algorithm>

namespace lw {

namespace {
constexpr std::uint8_t kMasterAndBurstBits = 0xC0;
constexpr std::uint8_t kLongFrameBit = 0x80;
} // namespace

bool ReplyMatch::Parse(std::span<const std::uint8_t> frame, Header& header)
{
    if (frame.empty())
        return false;
    const std::uint8_t delimiter = frame[0];
    header.longFrame = (delimiter & kLongFrameBit) != 0;
    header.addressLength = header.longFrame ? 5 : 1;
    const std::size_t expansion = (delimiter >> 5) & 0x03;
    const std::size_t commandAt = 1 + header.addressLength + expansion;
    if (frame.size() <= commandAt)
        return false;
    std::copy_n(frame.begin() + 1, header.addressLength, header.address.begin());
    header.address[0] &= static_cast<std::uint8_t>(~kMasterAndBurstBits);
    header.command = frame[commandAt];
    return true;
}

ReplyMatch ReplyMatch::ForRequest(std::span<const std::uint8_t> frame)
{
    ReplyMatch match;
    match.known_ = Parse(frame, match.request_);
    const auto& a = match.request_.address;
    match.broadcast_ = match.known_ && match.request_.longFrame
        && std::all_of(a.begin(), a.begin() + 5, [](std::uint8_t b) { return b == 0; });
    return match;
}

bool ReplyMatch::AnsweredBy(std::span<const std::uint8_t> reply) const
{
    if (!known_)
        return true;
    Header header;
    if (!Parse(reply, header) || header.longFrame != request_.longFrame || header.command != request_.command)
        return false;
    return broadcast_
        || std::equal(header.address.begin(),
            header.address.begin() + static_cast<std::ptrdiff_t>(header.addressLength), request_.address.begin());
}

} // namespace lw
