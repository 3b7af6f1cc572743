/*
 * Tests the request encoder over a connection state. It builds requests in short or long form,
 * with a master bit taken from the role, the low 8 bits of the command, a byte count and data
 * given as hex text or as bytes, followed by an XOR check byte. It also covers poll requests sent
 * to a polling address, raw frames loaded from hex, and the transmit-buffer limit that includes
 * the preambles. The builders return 0 on success and -1 when they refuse. A refused build leaves
 * a frame length of 0, except LoadRawFrame with an unsupported kind, which keeps the previous
 * frame.
 */
#include "RequestEncoder.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;

// Copies the frame so it compares directly with Bytes output; the frame excludes preambles.
std::vector<std::uint8_t> FrameOf(const RequestEncoder& encoder)
{
    return { encoder.Frame().begin(), encoder.Frame().end() };
}

struct BuildCase {
    const char* name;
    bool longFrames;
    bool primary;
    std::uint8_t address0;
    int command;
    int byteCount;
    const char* hex;
    const char* expected;
};

class BuildRequestTest : public testing::TestWithParam<BuildCase> { };

TEST_P(BuildRequestTest, BuildsFrame)
{
    const auto& c = GetParam();
    ConnectionState state;
    state.PrimaryMaster = c.primary;
    // Only byte 0 of the long address varies between cases. The short cases give 00 or 80 whatever
    // it holds, so short frames carry only the master bit.
    state.LongAddress = { c.address0, 0x7C, 0x00, 0x12, 0x34 };
    RequestEncoder encoder(state);
    if (c.longFrames)
        encoder.SetLongFrames();
    EXPECT_EQ(encoder.BuildRequest(c.command, c.byteCount, c.hex), 0);
    const auto expected = Bytes(c.expected);
    EXPECT_EQ(FrameOf(encoder), expected);

    // The same data as bytes build the same frame.
    const std::size_t header = c.longFrames ? 8 : 4;
    const std::vector<std::uint8_t> data(expected.begin() + header, expected.end() - 1);
    EXPECT_EQ(encoder.BuildRequest(c.command, data), 0);
    EXPECT_EQ(FrameOf(encoder), expected);
}

// Worked check: for "82 A6 7C 00 12 34 01 00", the XOR of all bytes is 7F; A6 is the stored 26
// with the primary bit 80 set.
INSTANTIATE_TEST_SUITE_P(Frames, BuildRequestTest,
    testing::Values(BuildCase { "ShortSecondary", false, false, 0x26, 0, 0, "", "02 00 00 00 02" },
        BuildCase { "ShortPrimary", false, true, 0x26, 0, 0, "", "02 80 00 00 82" },
        BuildCase { "LongPrimary", true, true, 0x26, 1, 0, "", "82 A6 7C 00 12 34 01 00 7F" },
        BuildCase { "LongSecondary", true, false, 0x26, 1, 0, "", "82 26 7C 00 12 34 01 00 FF" },
        // Byte 0 keeps bit 6 as stored; bit 7 is always the master bit.
        BuildCase { "LongTopBitsSecondary", true, false, 0xE6, 1, 0, "", "82 66 7C 00 12 34 01 00 BF" },
        BuildCase { "LongTopBitsPrimary", true, true, 0x66, 1, 0, "", "82 E6 7C 00 12 34 01 00 3F" },
        BuildCase { "DataMixedCase", false, false, 0, 17, 3, "0a1BfF", "02 00 11 03 0A 1B FF FE" },
        // Each pair is scanned at 2i: white space is skipped, at most two digits are taken.
        BuildCase { "LeadingBlank", false, false, 0, 6, 2, " a1b", "02 00 06 02 A1 1B BC" },
        // Missing or unscannable pairs send 0, never stray memory.
        BuildCase { "ShortText", false, false, 0, 6, 3, "0a1", "02 00 06 03 0A 01 00 0C" },
        BuildCase { "NotHex", false, false, 0, 6, 2, "zz7", "02 00 06 02 00 07 01" },
        BuildCase { "CommandLow8Bits", false, false, 0, 0x1DE, 0, "", "02 00 DE 00 DC" }),
    [](const auto& tc) { return std::string(tc.param.name); });

// Worked address: polling address 5 as primary gives 0x85, and 02^85 = 87. Only 0 to 63 are
// accepted; anything else returns -1 with an empty frame.
TEST(RequestEncoderTest, PollRequestGoesToItsPollingAddressInAShortFrame)
{
    ConnectionState state;
    state.LongAddress = { 0x26, 0x7C, 0x00, 0x12, 0x34 };
    RequestEncoder encoder(state);
    encoder.SetLongFrames(); // the form of other requests does not matter
    EXPECT_EQ(encoder.BuildPollRequest(5, true, 0, {}), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 85 00 00 87"));
    EXPECT_EQ(encoder.BuildPollRequest(63, false, 0, {}), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 3F 00 00 3D"));
    for (const int address : { -1, 64, 0x80 }) {
        EXPECT_EQ(encoder.BuildPollRequest(address, true, 0, {}), -1) << address;
        EXPECT_EQ(encoder.FrameLength(), 0u) << address;
    }
}

// Limit for long frames: 5 + 8 + n + 1 ≤ 128 gives n ≤ 114, and FrameLength 123 excludes the
// preambles. For short frames with 15 preambles: 15 + 4 + n + 1 ≤ 128 gives n ≤ 108. The 300
// characters supply 150 pairs, enough for every count here.
TEST(RequestEncoderTest, RefusesFramesThatDoNotFitTheTransmitBuffer)
{
    ConnectionState state;
    RequestEncoder encoder(state);
    const std::string hex(300, '1');
    encoder.SetLongFrames();
    // 5 preambles + 9 + n bytes must fit 128.
    EXPECT_EQ(encoder.BuildRequest(3, 114, hex), 0);
    EXPECT_EQ(encoder.FrameLength(), 123u);
    EXPECT_EQ(encoder.BuildRequest(3, 115, hex), -1);
    EXPECT_EQ(encoder.FrameLength(), 0u) << "a refused build leaves no stale frame";
    EXPECT_FALSE(encoder.FrameFits());
    // Data given as bytes: the same limit.
    EXPECT_EQ(encoder.BuildRequest(3, std::vector<std::uint8_t>(114, 0x11)), 0);
    EXPECT_EQ(encoder.BuildRequest(3, std::vector<std::uint8_t>(115, 0x11)), -1);
    EXPECT_EQ(encoder.FrameLength(), 0u);

    encoder.SetShortFrames();
    encoder.SetPreambles(15);
    EXPECT_EQ(encoder.BuildRequest(3, 108, hex), 0);
    EXPECT_EQ(encoder.BuildRequest(3, 109, hex), -1);
    EXPECT_EQ(encoder.BuildRequest(3, -1, hex), -1);

    // Preambles raised after the build: the frame no longer fits and is not sent.
    EXPECT_EQ(encoder.BuildRequest(3, 100, hex), 0);
    EXPECT_TRUE(encoder.FrameFits());
    encoder.SetPreambles(25);
    EXPECT_FALSE(encoder.FrameFits());
}

TEST(RequestEncoderTest, LoadRawFrameReplacesLastPairByCheckByte)
{
    ConnectionState state;
    RequestEncoder encoder(state);
    EXPECT_EQ(encoder.LoadRawFrame(5, "0285000000"), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 85 00 00 87"));

    // Any other kind leaves the frame in place.
    EXPECT_EQ(encoder.LoadRawFrame(4, "0200000000"), -1);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 85 00 00 87"));

    // An odd character is ignored (m = length / 2).
    EXPECT_EQ(encoder.LoadRawFrame(5, "020100ff9"), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 01 00 03"));

    EXPECT_EQ(encoder.LoadRawFrame(5, std::string(2 * 128, '0')), -1);
    EXPECT_EQ(encoder.FrameLength(), 0u);
}

TEST(RequestEncoderTest, ProbeFrameAndDataFromHexText)
{
    ConnectionState state;
    state.PrimaryMaster = true;
    RequestEncoder encoder(state);
    // A raw frame is taken as given: the primary role does not change its address byte 87, and the
    // check is 02^87 = 85.
    EXPECT_EQ(encoder.LoadRawFrame(5, "0287000000"), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 87 00 00 85"));

    // Command 34 is 0x22. Worked check: 02^80^22^04^41^20^00^00 = C5.
    EXPECT_EQ(encoder.BuildRequest(34, 4, "41200000"), 0);
    EXPECT_EQ(FrameOf(encoder), Bytes("02 80 22 04 41 20 00 00 C5"));
}

} // namespace
} // namespace lw
