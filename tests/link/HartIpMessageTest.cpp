/*
 * Checks the HART-IP message codec. Encode writes an 8-byte header (version, type, message id,
 * status, 16-bit sequence, 16-bit byte count counting the header) before an optional body.
 * ReadMessage splits messages out of a stream by that byte count. ReadDatagram demands exactly one
 * message. Session Initiate bodies and status words are read and named.
 */
#include "HartIpMessage.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

namespace lw::hartip {
namespace {

using test::Bytes;

TEST(HartIpMessageTest, EncodesHeaderAndBodies)
{
    struct Case {
        std::vector<std::uint8_t> encoded;
        std::string hex;
    };
    const auto pdu = Bytes("82 A6 7C 00 12 34 01 00 00");
    // The Session Initiate body is 5 bytes: a master flag byte, then the inactivity time
    // big-endian (60000 = 0x0000EA60). The byte count is 8 + 5 = 0x0D.
    const Case cases[] = {
        { Encode(MessageType::Request, MessageId::SessionInitiate, 0, 1, SessionInitiateBody(true, 60000)),
            "01 00 00 00 00 01 00 0D 01 00 00 EA 60" },
        { Encode(MessageType::Request, MessageId::SessionInitiate, 0, 0x1234, SessionInitiateBody(false, 0xA1B2C3D4)),
            "01 00 00 00 12 34 00 0D 00 A1 B2 C3 D4" },
        { Encode(MessageType::Request, MessageId::KeepAlive, 0, 0xFFFF), "01 00 02 00 FF FF 00 08" },
        { Encode(MessageType::Response, MessageId::SessionClose, 0, 7), "01 01 01 00 00 07 00 08" },
        { Encode(MessageType::Request, MessageId::TokenPassingPdu, 0, 2, pdu),
            "01 00 03 00 00 02 00 11 82 A6 7C 00 12 34 01 00 00" },
        { Encode(MessageType::Error, MessageId::SessionInitiate, kAllSessionsInUse, 3), "01 03 00 0F 00 03 00 08" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, Bytes(c.hex)) << c.hex;
}

TEST(HartIpMessageTest, ReadsStreamByByteCount)
{
    struct Case {
        const char* name;
        std::string hex;
        ReadResult result;
        std::size_t consumed;
    };
    // Anything short of the header or of the counted body is NeedMore. A count below 8, zero, or
    // too large is Malformed at once, before any body arrives.
    const Case cases[] = {
        { "empty", "", ReadResult::NeedMore, 0 },
        { "part of a header", "01 01 03 00", ReadResult::NeedMore, 0 },
        { "header, body missing", "01 01 03 00 00 02 00 0A 06", ReadResult::NeedMore, 0 },
        { "header only", "01 01 02 00 00 05 00 08", ReadResult::Complete, 8 },
        { "followed by the next", "01 01 02 00 00 05 00 08 01 01", ReadResult::Complete, 8 },
        { "with body", "01 01 03 00 00 02 00 0A 06 80", ReadResult::Complete, 10 },
        { "another version is read", "02 00 00 00 00 01 00 08", ReadResult::Complete, 8 },
        { "count below the header", "01 01 02 00 00 05 00 07", ReadResult::Malformed, 0 },
        { "count zero", "01 01 02 00 00 05 00 00", ReadResult::Malformed, 0 },
        { "count beyond any message", "01 01 03 00 00 05 04 01", ReadResult::Malformed, 0 },
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.hex);
        Message m;
        // The sentinel 99 shows that ReadMessage writes consumed on every result, 0 unless a
        // message is complete.
        std::size_t consumed = 99;
        EXPECT_EQ(ReadMessage(bytes, m, consumed), c.result) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
        if (c.result == ReadResult::Complete) {
            EXPECT_EQ(m.header.byteCount, c.consumed) << c.name;
            EXPECT_EQ(m.body.size(), c.consumed - kHeaderSize) << c.name;
            const std::vector<std::uint8_t> whole(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(consumed));
            // Re-encoding the parsed message must give back exactly the consumed bytes, version
            // byte included.
            EXPECT_EQ(Encode(m), whole) << c.name << ": reads back as written";
        }
    }
}

TEST(HartIpMessageTest, DatagramHoldsExactlyOneMessage)
{
    Message m;
    EXPECT_TRUE(ReadDatagram(Bytes("01 01 03 00 00 02 00 0A 06 80"), m));
    EXPECT_EQ(m.header.type, MessageType::Response);
    EXPECT_EQ(m.header.id, MessageId::TokenPassingPdu);
    EXPECT_EQ(m.header.sequence, 2);
    EXPECT_EQ(m.body, Bytes("06 80"));
    // A datagram one byte short or one byte long is refused; only an exact fit reads.
    EXPECT_FALSE(ReadDatagram(Bytes("01 01 03 00 00 02 00 0A 06"), m)) << "short";
    EXPECT_FALSE(ReadDatagram(Bytes("01 01 03 00 00 02 00 0A 06 80 00"), m)) << "trailing byte";
    EXPECT_FALSE(ReadDatagram({}, m));
}

TEST(HartIpMessageTest, SessionInitiateBodyAndStatusWords)
{
    SessionParameters p;
    ASSERT_TRUE(ReadSessionInitiateBody(SessionInitiateBody(false, 30000), p));
    EXPECT_FALSE(p.primaryMaster);
    EXPECT_EQ(p.inactivityMs, 30000u);
    // Four bytes are one short of the five-byte body.
    EXPECT_FALSE(ReadSessionInitiateBody(Bytes("01 00 00 75"), p)) << "too few bytes";

    struct Case {
        std::uint8_t status;
        bool open;
        const char* text;
    };
    // kTimerSetToNearest still counts as an open session. A status with no name is shown as
    // "status" and its number.
    const Case cases[] = {
        { kSuccess, true, "" },
        { kInvalidMasterType, false, "invalid master type" },
        { kTooFewDataBytes, false, "too few data bytes" },
        { kTimerSetToNearest, true, "inactivity timer set to the nearest value the server allows" },
        { kVersionNotSupported, false, "version not supported" },
        { kAllSessionsInUse, false, "all sessions in use" },
        { kSessionAlreadyOpen, false, "session already open" },
        { 99, false, "status 99" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionOpened(c.status), c.open) << int(c.status);
        EXPECT_EQ(SessionStatusText(c.status), c.text) << int(c.status);
    }
}

} // namespace
} // namespace lw::hartip
