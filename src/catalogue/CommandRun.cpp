#include "CommandRun.h"

#include "DeviceStatus.h"
#include "HexText.h"
#include "Link.h"

#include <array>

namespace lw {

std::span<const std::uint8_t> ReplyPayload(std::span<const std::uint8_t> frame)
{
    if (frame.empty())
        return {};
    const std::size_t dataAt = (frame[0] & 0x80) != 0 ? 8 : 4;
    if (frame.size() < dataAt + 1)
        return {};
    const std::size_t byteCount = frame[dataAt - 1];
    const std::size_t available = frame.size() - dataAt - 1; // the check byte ends the frame
    return frame.subspan(dataAt, std::min(byteCount, available));
}

std::optional<std::vector<std::uint8_t>> RunRawCommand(
    Link& link, int command, std::span<const std::uint8_t> data, LineStart start, int echoFlag)
{
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    if (link.BuildRequest(command, static_cast<int>(bytes.size()), BytesToHex(bytes)) != 0)
        return std::nullopt;
    if (start == LineStart::Prepare)
        link.PrepareLine();
    if (link.RunTransaction(echoFlag) != 0)
        return std::nullopt;
    const auto payload = ReplyPayload(link.Reply());
    return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

std::optional<CommandReply> RunCommand(
    Link& link, const CommandLayout& command, std::span<const std::uint8_t> data, LineStart start, int echoFlag)
{
    const auto payload = RunRawCommand(link, command.number, data, start, echoFlag);
    if (!payload)
        return std::nullopt;
    return ReadReply(command, *payload);
}

bool ProbeAddress(Link& link, int address, bool primaryMaster, LineStart start)
{
    // A short frame to the polling address: delimiter, address, command 0, no data, and the
    // place of the check byte.
    const auto addressByte = static_cast<std::uint8_t>(address | (primaryMaster ? 0x80 : 0x00));
    link.LoadRawFrame(5, BytesToHex(std::array<std::uint8_t, 5> { 0x02, addressByte, 0x00, 0x00, 0x00 }));
    if (start == LineStart::Prepare)
        link.PrepareLine();
    link.SendRequest();
    link.EchoRequest();
    if (link.AwaitReply() != 0)
        return false;
    // A communication error carries no identity: a gateway answers so for an address where no
    // instrument is.
    const auto payload = ReplyPayload(link.Reply());
    return !payload.empty() && CarriesDeviceStatus(payload[0]);
}

} // namespace lw
