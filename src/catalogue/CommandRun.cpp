/*
 * Sends commands over a Link and cuts reply frames down to their payload. RunCommand goes through
 * RunRawCommand, which builds the request, optionally empties the line, runs the link's
 * transaction and copies the payload out; ReadReply then splits that payload into status bytes and
 * fields. ProbeAddress takes a lighter path, one send and one wait without the transaction.
 */
#include "CommandRun.h"

#include "DeviceStatus.h"
#include "FrameView.h"
#include "Link.h"

namespace lw {

std::span<const std::uint8_t> ReplyPayload(std::span<const std::uint8_t> frame)
{
    const auto f = ParseFrame(frame);
    // A frame that does not parse or is cut short gives an empty span, which callers take as no
    // payload.
    if (!f || !f->Complete())
        return {};
    // The header length depends on the delimiter, so the payload starts at a different offset for
    // each frame form.
    return frame.subspan(FrameHeaderLength(f->delimiter), f->data.size());
}

std::optional<std::vector<std::uint8_t>> RunRawCommand(
    Link& link, int command, std::span<const std::uint8_t> data, LineStart start, int echoFlag)
{
    // The link reports failure with any value other than 0.
    if (link.BuildRequest(command, data) != 0)
        return std::nullopt;
    if (start == LineStart::Prepare)
        link.PrepareLine();
    if (link.RunTransaction(echoFlag) != 0)
        return std::nullopt;
    const auto payload = ReplyPayload(link.Reply());
    // Copied into a vector the caller owns, since the span views the link's reply.
    return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

std::optional<CommandReply> RunCommand(Link& link, const CommandLayout& command, std::span<const std::uint8_t> data,
    LineStart start, int echoFlag, DateOrder dates)
{
    const auto payload = RunRawCommand(link, command.number, data, start, echoFlag);
    if (!payload)
        return std::nullopt;
    return ReadReply(command, *payload, dates);
}

bool ProbeAddress(Link& link, int address, bool primaryMaster, LineStart start)
{
    // A short frame to the polling address: command 0, no data.
    if (link.BuildPollRequest(address, primaryMaster, 0, {}) != 0)
        return false;
    if (start == LineStart::Prepare)
        link.PrepareLine();
    link.SendRequest();
    link.EchoRequest();
    if (link.AwaitReply() != 0)
        return false;
    // A communication error carries no identity: a gateway answers so for an address where no
    // instrument is.
    const auto payload = ReplyPayload(link.Reply());
    // The first payload byte is the response code, and an empty payload counts as no answer.
    return !payload.empty() && CarriesDeviceStatus(payload[0]);
}

} // namespace lw
