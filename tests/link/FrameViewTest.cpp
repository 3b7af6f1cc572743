// The one reading of a HART frame's bytes into its fields.
#include "FrameView.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::WithCheck;

// Copies a span into a vector so EXPECT_EQ can compare it with the expected vector and print both
// on failure.
std::vector<std::uint8_t> Of(std::span<const std::uint8_t> bytes)
{
    return { bytes.begin(), bytes.end() };
}

// A field the given bytes do not reach stays at -1 or empty, and length never counts bytes beyond
// those given or beyond the frame's check byte.
TEST(FrameViewTest, ReadsEveryFrameFormAndStopsAtTheBytesOrTheFrameEnd)
{
    // WithCheck appends one check byte, so these 8 bytes become a 9-byte frame, the length the
    // case expects.
    const auto shortAck = WithCheck(Bytes("06 80 01 04 00 40 07 09"));
    const auto longBackFromBurst = WithCheck(Bytes("81 E6 7C 00 12 34 03 03 00 10 2A"));
    // Two expansion bytes between the address and the command.
    const auto expandedStx = WithCheck(Bytes("C2 26 7C 00 12 34 AA BB 0F 01 05"));
    auto overlong = WithCheck(Bytes("02 05 00 00"));
    // The frame ends at its check byte (length 5), so these three trailing bytes stay unread for
    // the next frame.
    overlong.insert(overlong.end(), { 0xFF, 0xFF, 0x06 }); // the next frame's preambles
    auto badCheck = shortAck;
    // Flipping the check byte's low bit leaves every field readable; only Good() turns false.
    badCheck.back() ^= 0x01;

    const struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        FrameType type;
        bool longAddress;
        std::vector<std::uint8_t> expansion;
        std::vector<std::uint8_t> bareAddress; // master and burst bits cleared; empty: not whole
        bool primary, burst;
        int command, byteCount;
        std::vector<std::uint8_t> data;
        std::size_t length;
        bool complete, good;
    } cases[] = {
        { "short ACK", shortAck, FrameType::Ack, false, {}, { 0x00 }, true, false, 1, 4, Bytes("00 40 07 09"), 9, true,
            true },
        { "long BACK from a bursting device", longBackFromBurst, FrameType::Back, true, {}, Bytes("26 7C 00 12 34"),
            true, true, 3, 3, Bytes("00 10 2A"), 12, true, true },
        { "STX with expansion bytes", expandedStx, FrameType::Stx, true, Bytes("AA BB"), Bytes("26 7C 00 12 34"), false,
            false, 0x0F, 1, Bytes("05"), 12, true, true },
        { "short STX to polling address 5 from the secondary master", WithCheck(Bytes("02 05 00 00")), FrameType::Stx,
            false, {}, { 0x05 }, false, false, 0, 0, {}, 5, true, true },
        { "bytes after the check byte are not the frame's", overlong, FrameType::Stx, false, {}, { 0x05 }, false, false,
            0, 0, {}, 5, true, true },
        { "a wrong check byte is read and judged", badCheck, FrameType::Ack, false, {}, { 0x00 }, true, false, 1, 4,
            Bytes("00 40 07 09"), 9, true, false },
        { "cut in the long address", Bytes("86 A6 7C"), FrameType::Ack, true, {}, {}, true, false, -1, -1, {}, 3, false,
            false },
        { "cut in the expansion bytes", Bytes("C2 26 7C 00 12 34 AA"), FrameType::Stx, true, Bytes("AA"),
            Bytes("26 7C 00 12 34"), false, false, -1, -1, {}, 7, false, false },
        { "cut after the command", Bytes("06 80 01"), FrameType::Ack, false, {}, { 0x00 }, true, false, 1, -1, {}, 3,
            false, false },
        { "byte count beyond the end", Bytes("06 80 01 20 00 00 07"), FrameType::Ack, false, {}, { 0x00 }, true, false,
            1, 0x20, Bytes("00 00 07"), 7, false, false },
        { "delimiter alone", Bytes("81"), FrameType::Back, true, {}, {}, false, false, -1, -1, {}, 1, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = ParseFrame(c.bytes);
        // ParseFrame still returns a frame for cut-short input once a delimiter is there;
        // Complete() and Good() tell whether it is whole and checks out.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->longAddress, c.longAddress);
        EXPECT_EQ(f->expansion, c.expansion);
        EXPECT_EQ(f->BareAddress(), c.bareAddress);
        EXPECT_EQ(f->primaryMaster, c.primary);
        EXPECT_EQ(f->burst, c.burst);
        EXPECT_EQ(f->command, c.command);
        EXPECT_EQ(f->byteCount, c.byteCount);
        EXPECT_EQ(f->data, c.data);
        EXPECT_EQ(f->length, c.length);
        EXPECT_EQ(f->Complete(), c.complete);
        EXPECT_EQ(f->Good(), c.good);
    }
}

TEST(FrameViewTest, NoFrameWithoutAFrameDelimiter)
{
    // Each input lacks a delimiter at its first byte: empty, a non-delimiter byte, leading
    // preambles (not skipped) and "83 80". ParseFrame and FrameLength both return nothing.
    for (const auto& bytes : { Bytes(""), Bytes("00 80 01 00 81"), Bytes("FF FF 06 80"), Bytes("83 80") }) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_FALSE(ParseFrame(bytes));
        EXPECT_FALSE(FrameLength(bytes));
    }
}

// A response code and a device status exist only in replies and burst frames. A response code with
// bit 7 set, as 0xC8, is also reported as a communication error. Command data are what follow the
// status bytes.
TEST(FrameViewTest, StatusBytesOnlyInRepliesAndBurstFramesThatCarryThem)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> frame;
        std::optional<std::uint8_t> responseCode, deviceStatus, commError;
        std::vector<std::uint8_t> commandData;
    } cases[] = {
        { "reply", WithCheck(Bytes("06 80 01 03 05 40 07")), 0x05, 0x40, std::nullopt, { 0x07 } },
        { "burst frame", WithCheck(Bytes("01 C0 01 03 00 50 07")), 0x00, 0x50, std::nullopt, { 0x07 } },
        { "communication error", WithCheck(Bytes("06 80 01 02 C8 00")), 0xC8, 0x00, 0xC8, {} },
        { "reply with the response code alone", WithCheck(Bytes("06 80 01 01 05")), 0x05, std::nullopt, std::nullopt,
            {} },
        { "a request's data are all command data", WithCheck(Bytes("02 80 06 01 05")), std::nullopt, std::nullopt,
            std::nullopt, { 0x05 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = ParseFrame(c.frame);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ResponseCode(), c.responseCode);
        EXPECT_EQ(f->DeviceStatus(), c.deviceStatus);
        EXPECT_EQ(f->HasStatus(), c.deviceStatus.has_value());
        EXPECT_EQ(f->CommunicationError(), c.commError);
        EXPECT_EQ(Of(f->CommandData()), c.commandData);
    }
    // The names come back as string_views and are compared in order.
    EXPECT_EQ(
        CommunicationErrorNames(0xCA), (std::vector<std::string_view> { "parity", "check byte", "buffer overflow" }));
}

TEST(FrameViewTest, LengthIsKnownOnceTheHeaderIsIn)
{
    // The header is 5 bytes: delimiter, one address byte, one expansion byte, command, byte count.
    // Once all are in, the length is 5 + 2 data + 1 check = 8. Fewer bytes give no length, and n
    // stops at 7, so the check byte is never needed.
    const auto frame = WithCheck(Bytes("26 80 EE 01 02 00 00")); // one expansion byte
    for (std::size_t n = 0; n < frame.size(); ++n)
        EXPECT_EQ(FrameLength(std::span(frame).first(n)), n < 5 ? std::nullopt : std::optional<std::size_t>(8)) << n;
}

} // namespace
} // namespace lw
