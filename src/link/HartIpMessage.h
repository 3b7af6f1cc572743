#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// HART-IP version 1 (plaintext) messages: an 8-byte big-endian header and a body. No sockets here.
namespace lw::hartip {

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint16_t kDefaultPort = 5094;
// No message this side sends or accepts is longer: a HART frame is at most a few hundred bytes.
inline constexpr std::size_t kMaxMessageSize = 1024;
inline constexpr std::size_t kSessionInitiateBodySize = 5;

enum class MessageType : std::uint8_t { Request = 0, Response = 1, Publish = 2, Error = 3, Nak = 15 };
enum class MessageId : std::uint8_t { SessionInitiate = 0, SessionClose = 1, KeepAlive = 2, TokenPassingPdu = 3 };

// Status words of a session-initiate answer.
enum SessionStatus : std::uint8_t {
    kSuccess = 0,
    kInvalidMasterType = 2,
    kTooFewDataBytes = 5,
    kTimerSetToNearest = 8, // a warning: the session is open
    kVersionNotSupported = 14,
    kAllSessionsInUse = 15,
    kSessionAlreadyOpen = 16,
};

struct Header {
    std::uint8_t version = kVersion;
    MessageType type = MessageType::Request;
    MessageId id = MessageId::KeepAlive;
    std::uint8_t status = 0;
    std::uint16_t sequence = 0;
    std::uint16_t byteCount = kHeaderSize; // the whole message, header included
};

struct Message {
    Header header;
    std::vector<std::uint8_t> body;
};

// Header plus body, with the byte count filled in.
std::vector<std::uint8_t> Encode(MessageType type, MessageId id, std::uint8_t status, std::uint16_t sequence,
    std::span<const std::uint8_t> body = {});
std::vector<std::uint8_t> Encode(const Message& message);

// Master type (1 primary, 0 secondary) and the inactivity timer in milliseconds.
std::vector<std::uint8_t> SessionInitiateBody(bool primaryMaster, std::uint32_t inactivityMs);
struct SessionParameters {
    bool primaryMaster = true;
    std::uint32_t inactivityMs = 0;
};
// False when the body is too short to hold them.
bool ReadSessionInitiateBody(std::span<const std::uint8_t> body, SessionParameters& out);

enum class ReadResult {
    Complete, // `out` holds a message of `consumed` bytes
    NeedMore, // the bytes so far start a message: wait for the rest
    Malformed, // no message can start here: its byte count is out of range
};

// Reads one message from the start of `bytes` (a TCP stream's buffer). Any version is read;
// the caller decides what it accepts.
ReadResult ReadMessage(std::span<const std::uint8_t> bytes, Message& out, std::size_t& consumed);
// A datagram must hold exactly one whole message.
bool ReadDatagram(std::span<const std::uint8_t> datagram, Message& out);

// The status word in words, for the log ("" for success).
std::string SessionStatusText(std::uint8_t status);
// The session is open after an initiate answered with this status.
inline bool SessionOpened(std::uint8_t status)
{
    return status == kSuccess || status == kTimerSetToNearest;
}
std::string MessageIdName(MessageId id);
std::string MessageTypeName(MessageType type);

} // namespace lw::hartip
