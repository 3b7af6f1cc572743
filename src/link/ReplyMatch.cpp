/*
 * Reads a request's address form, bare address and command once, then checks each reply's header
 * against them. A long request whose bare address is all zero takes a reply from any address, but
 * still only in the long form and for the same command.
 */
#include "ReplyMatch.h"

#include "FrameView.h"

#include <algorithm>

namespace lw {

std::optional<ReplyMatch::Header> ReplyMatch::Read(std::span<const std::uint8_t> frame)
{
    const auto f = ParseFrame(frame);
    // A negative command is treated as a frame with no header.
    if (!f || f->command < 0)
        return std::nullopt;
    return Header { f->longAddress, f->BareAddress(), f->command };
}

ReplyMatch ReplyMatch::ForRequest(std::span<const std::uint8_t> frame)
{
    ReplyMatch match;
    const auto header = Read(frame);
    match.known_ = header.has_value();
    if (!header)
        return match;
    match.request_ = *header;
    const auto& a = match.request_.address;
    match.broadcast_
        = match.request_.longFrame && std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; });
    return match;
}

bool ReplyMatch::AnsweredBy(std::span<const std::uint8_t> reply) const
{
    // A match built from no request, or from no frame, accepts every reply, even one that is no
    // frame.
    if (!known_)
        return true;
    const auto header = Read(reply);
    if (!header || header->longFrame != request_.longFrame || header->command != request_.command)
        return false;
    return broadcast_ || header->address == request_.address;
}

} // namespace lw
