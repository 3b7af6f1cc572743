/*
 * Builds and reads HART-IP message bytes. Encode writes the 8-byte header (version, type, id,
 * status, then a big-endian sequence and the total byte count) ahead of the body. ReadMessage
 * reverses this and checks the byte count's range before waiting for more bytes, so a stream
 * reader can cut messages one at a time. ReadDatagram further requires a message to fill its
 * datagram exactly. Session-initiate bodies are packed and unpacked here, and statuses, types and
 * ids are named for the log.
 */
#include "HartIpMessage.h"

#include "Format.h"

#include <algorithm>

namespace lw::hartip {

namespace {

// Big-endian: 0x1234 is written as 0x12 then 0x34.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

} // namespace

std::vector<std::uint8_t> Encode(
    MessageType type, MessageId id, std::uint8_t status, std::uint16_t sequence, std::span<const std::uint8_t> body)
{
    std::vector<std::uint8_t> out(kHeaderSize + body.size());
    out[0] = kVersion;
    out[1] = static_cast<std::uint8_t>(type);
    out[2] = static_cast<std::uint8_t>(id);
    out[3] = status;
    Put16(out, 4, sequence);
    // The count includes the header: a 3-byte body gives 11.
    Put16(out, 6, static_cast<std::uint16_t>(kHeaderSize + body.size()));
    std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(kHeaderSize));
    return out;
}

std::vector<std::uint8_t> Encode(const Message& message)
{
    auto out
        = Encode(message.header.type, message.header.id, message.header.status, message.header.sequence, message.body);
    // The message's own version replaces kVersion. Its header byteCount is ignored and recomputed
    // from the body.
    out[0] = message.header.version;
    return out;
}

std::vector<std::uint8_t> SessionInitiateBody(bool primaryMaster, std::uint32_t inactivityMs)
{
    // Primary with 30000 ms gives 01 00 00 75 30.
    return { static_cast<std::uint8_t>(primaryMaster ? 1 : 0), static_cast<std::uint8_t>(inactivityMs >> 24),
        static_cast<std::uint8_t>(inactivityMs >> 16), static_cast<std::uint8_t>(inactivityMs >> 8),
        static_cast<std::uint8_t>(inactivityMs) };
}

bool ReadSessionInitiateBody(std::span<const std::uint8_t> body, SessionParameters& out)
{
    if (body.size() < kSessionInitiateBodySize)
        return false;
    // Only the value 1 means primary; any other value reads as secondary.
    out.primaryMaster = body[0] == 1;
    out.inactivityMs = (std::uint32_t { body[1] } << 24) | (std::uint32_t { body[2] } << 16)
        | (std::uint32_t { body[3] } << 8) | std::uint32_t { body[4] };
    return true;
}

ReadResult ReadMessage(std::span<const std::uint8_t> bytes, Message& out, std::size_t& consumed)
{
    consumed = 0;
    if (bytes.size() < kHeaderSize)
        return ReadResult::NeedMore;
    const std::uint16_t count = Get16(bytes, 6);
    // The range is checked before waiting for the rest, so a count of 5 or 2000 is Malformed at
    // once rather than left waiting.
    if (count < kHeaderSize || count > kMaxMessageSize)
        return ReadResult::Malformed;
    if (bytes.size() < count)
        return ReadResult::NeedMore;
    out.header.version = bytes[0];
    // Type and id bytes are cast unchecked; values outside the enums pass through and are named by
    // number.
    out.header.type = static_cast<MessageType>(bytes[1]);
    out.header.id = static_cast<MessageId>(bytes[2]);
    out.header.status = bytes[3];
    out.header.sequence = Get16(bytes, 4);
    out.header.byteCount = count;
    out.body.assign(bytes.begin() + kHeaderSize, bytes.begin() + count);
    // Bytes past `count` are left for the next call.
    consumed = count;
    return ReadResult::Complete;
}

bool ReadDatagram(std::span<const std::uint8_t> datagram, Message& out)
{
    std::size_t consumed = 0;
    // Trailing bytes after the message make the datagram unreadable.
    return ReadMessage(datagram, out, consumed) == ReadResult::Complete && consumed == datagram.size();
}

std::string SessionStatusText(std::uint8_t status)
{
    switch (status) {
    case kSuccess:
        // Empty, so callers append nothing on success.
        return {};
    case kInvalidMasterType:
        return "invalid master type";
    case kTooFewDataBytes:
        return "too few data bytes";
    case kTimerSetToNearest:
        return "inactivity timer set to the nearest value the server allows";
    case kVersionNotSupported:
        return "version not supported";
    case kAllSessionsInUse:
        return "all sessions in use";
    case kSessionAlreadyOpen:
        return "session already open";
    default:
        return Format("status %u", static_cast<unsigned>(status));
    }
}

std::string MessageTypeName(MessageType type)
{
    switch (type) {
    case MessageType::Request:
        return "request";
    case MessageType::Response:
        return "response";
    case MessageType::Publish:
        return "publish";
    case MessageType::Error:
        return "error";
    case MessageType::Nak:
        return "NAK";
    }
    // Reached only for a type value outside the enumerators.
    return Format("type %u", static_cast<unsigned>(type));
}

std::string MessageIdName(MessageId id)
{
    switch (id) {
    case MessageId::SessionInitiate:
        return "Session Initiate";
    case MessageId::SessionClose:
        return "Session Close";
    case MessageId::KeepAlive:
        return "Keep Alive";
    case MessageId::TokenPassingPdu:
        return "Token-Passing PDU";
    }
    return Format("message %u", static_cast<unsigned>(id));
}

} // namespace lw::hartip
