/*
 * Tests the reply receiver by feeding it wire bytes one at a time and checking what it reports.
 * Each completed frame is recorded as its LastResult value. After feeding, the tests check the
 * stored reply, the last frame descriptor and the error counters. A parameterised table covers how
 * preambles, delimiters, master bits and check bytes are handled. Separate tests cover a frame
 * larger than the reply buffer, the zeroing of bytes left over from a longer earlier frame, and a
 * reset in the middle of a frame. The role in the connection state must be set before any byte is
 * fed, because it changes the result.
 */
#include "LinkTestSupport.h"
#include "ReplyCodec.h"
#include "ReplyReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::WithCheck;

// An empty results list means no byte completed a frame; a list of one value means exactly one
// frame was accepted.
struct DecodeCase {
    const char* name;
    const char* leading; // preambles and noise before the frame
    const char* frame; // without its check byte
    bool primary;
    std::vector<int> results; // one per completed frame
    // Flipping bit 0 of the already computed check byte leaves the rest of the frame intact, so
    // only the check fails.
    bool corruptCheck = false;
};

// The receiver is declared last, so the clock, events and state it is built over are constructed
// before it.
class DecoderTest : public testing::TestWithParam<DecodeCase> {
protected:
    VirtualClock clock;
    test::RecordingEvents events;
    ConnectionState state;
    ReplyReceiver receiver { clock, events, state };

    // A byte that does not finish a frame adds nothing, so the size of the result equals the
    // number of frames accepted.
    std::vector<int> Feed(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<int> results;
        for (auto b : bytes)
            if (receiver.FeedByte(b))
                results.push_back(receiver.LastResult());
        return results;
    }
};

TEST_P(DecoderTest, ClassifiesFrames)
{
    const auto& c = GetParam();
    // The same frame "06 80 ..." gives 2 when we are primary and 4 when we are not, so the role
    // has to be in place before feeding.
    state.PrimaryMaster = c.primary;
    auto frame = WithCheck(Bytes(c.frame));
    if (c.corruptCheck)
        frame.back() ^= 0x01;
    auto wire = Bytes(c.leading);
    wire.insert(wire.end(), frame.begin(), frame.end());

    EXPECT_EQ(Feed(wire), c.results);
    // The stored reply starts at the delimiter and ends with the check byte; preambles and noise
    // are not kept.
    if (!c.results.empty()) {
        EXPECT_EQ(std::vector<std::uint8_t>(receiver.Reply().begin(), receiver.Reply().end()), frame);
        ASSERT_TRUE(receiver.LastFrame());
        EXPECT_TRUE(receiver.LastFrame()->Good());
        EXPECT_EQ(receiver.LastFrame()->length, frame.size());
    } else {
        EXPECT_EQ(receiver.ReplyLength(), 0u);
    }
    // Only a frame that got as far as its check byte can count as bad; "OnePreambleIsNotEnough"
    // drops its frame without touching this counter.
    EXPECT_EQ(receiver.Counters().badCheckByte, c.corruptCheck ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, DecoderTest,
    testing::Values(DecodeCase { "ShortAckPrimary", "FF FF", "06 80 00 02 00 00", true, { 2 } },
        DecodeCase { "ShortAckToOtherMaster", "FF FF", "06 80 00 02 00 00", false, { 4 } },
        DecodeCase { "ShortAckSecondary", "FF FF", "06 00 00 02 00 00", false, { 2 } },
        DecodeCase { "OnePreambleIsNotEnough", "FF", "06 80 00 02 00 00", true, {} },
        DecodeCase { "PreamblesNeedNotBeConsecutive", "FF 12 FF", "06 80 00 02 00 00", true, { 2 } },
        DecodeCase { "NonDelimiterIgnored", "FF FF 03 00 FF", "06 80 00 02 00 00", true, { 2 } },
        DecodeCase { "StxAnyMasterBit", "FF FF FF", "02 00 00 00", true, { 1 } },
        DecodeCase { "LongBurstToUs", "FF FF", "81 A6 7C 00 12 34 01 02 00 00", true, { 3 } },
        DecodeCase { "LongBurstFromOther", "FF FF", "81 A6 7C 00 12 34 01 02 00 00", false, { 5 } },
        DecodeCase { "LongAckPrimary", "FF FF FF FF FF", "86 A6 7C 00 12 34 0F 02 00 00", true, { 2 } },
        // Delimiter 0x26: ACK with one expansion byte, so two address bytes.
        DecodeCase { "ExpansionBytes", "FF FF", "26 80 EE 00 00", true, { 10 } },
        DecodeCase { "Bits3And4Ignored", "FF FF", "1E 80 00 02 00 00", true, { 2 } },
        DecodeCase { "ByteCountZero", "FF FF", "02 80 05 00", true, { 1 } },
        // A reply to us always holds a response code and device status; one to the other
        // master still counts as a frame that hands the line over.
        DecodeCase { "AckToUsWithoutStatusIsNoFrame", "FF FF", "06 80 05 00", true, {} },
        DecodeCase { "AckToOtherWithoutStatus", "FF FF", "06 80 05 00", false, { 4 } },
        DecodeCase { "BadCheckByteIsNoFrame", "FF FF", "06 80 00 02 00 00", true, {}, true }),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(DecoderTest, FrameLongerThanReplyBufferIsDroppedWhole)
{
    state.PrimaryMaster = true;
    // Long ACK: 8 header bytes + n data + check. n = 91 fills the 100-byte buffer exactly.
    auto longAck = [](int n, std::uint8_t fill) {
        std::vector<std::uint8_t> f = Bytes("86 A6 7C 00 12 34 03");
        f.push_back(static_cast<std::uint8_t>(n));
        f.insert(f.end(), static_cast<std::size_t>(n), fill);
        return WithCheck(f);
    };
    const auto fits = longAck(91, 0x11);
    auto wire = Bytes("FF FF");
    wire.insert(wire.end(), fits.begin(), fits.end());
    EXPECT_EQ(Feed(wire), std::vector<int> { 2 });
    EXPECT_EQ(receiver.ReplyLength(), 100u);

    // One byte more: dropped, and its data (0xFF, delimiter-like 0x06) is not mistaken
    // for a frame; the good frame after it is decoded.
    auto tooLong = longAck(92, 0xFF);
    // Index 20 lies inside the data, which begins at index 8. The 0xFF fill before it looks like
    // preambles, so this checks that the receiver does not resynchronise inside a frame it is
    // dropping.
    tooLong[20] = 0x06;
    const auto after = WithCheck(Bytes("06 80 00 02 00 00"));
    wire = Bytes("FF FF");
    wire.insert(wire.end(), tooLong.begin(), tooLong.end());
    wire.insert(wire.end(), { 0xFF, 0xFF });
    wire.insert(wire.end(), after.begin(), after.end());
    EXPECT_EQ(Feed(wire), std::vector<int> { 2 });
    // The good frame after the dropped one still decodes, so dropping does not swallow the bytes
    // that follow.
    EXPECT_EQ(receiver.Counters().oversized, 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(receiver.Reply().begin(), receiver.Reply().end()), after);
}

TEST_F(DecoderTest, FieldsBeyondTheLastFrameReadAsZero)
{
    state.PrimaryMaster = true;
    auto wire = Bytes("FF FF");
    // The earlier frame fills data positions up to 7, for example 33 44 55 66 at positions 4 to 7.
    // The zero reads below prove those bytes were cleared.
    const auto big = WithCheck(Bytes("86 A6 7C 00 12 34 0F 08 00 40 11 22 33 44 55 66"));
    wire.insert(wire.end(), big.begin(), big.end());
    wire.insert(wire.end(), { 0xFF, 0xFF });
    const auto small = WithCheck(Bytes("06 80 00 02 05 00"));
    wire.insert(wire.end(), small.begin(), small.end());
    ASSERT_EQ(Feed(wire), (std::vector<int> { 2, 2 }));

    // Both views must hide the residue: the raw reply copy and the frame descriptor.
    for (const ReplyCodec& codec : { ReplyCodec(receiver.Reply()), ReplyCodec(receiver.LastFrame()) }) {
        EXPECT_EQ(codec.ReplyInt(0, 1), 5u);
        EXPECT_EQ(codec.ReplyInt(1, 1), 0u);
        EXPECT_EQ(codec.ReplyInt(2, 1), 0u) << "the check byte is not a data byte";
        EXPECT_EQ(codec.ReplyInt(4, 4), 0u);
        EXPECT_EQ(codec.ReplyInt(-1, 1), 0u);
    }
    // Every byte from the end of the short reply to the end of the buffer must be zero, not left
    // over from the longer frame.
    for (std::size_t i = receiver.ReplyLength(); i < ReplyReceiver::kReplyBufferSize; ++i)
        ASSERT_EQ(receiver.ReplyBuffer()[i], 0) << i;
}

TEST_F(DecoderTest, ResetDropsUnfinishedFrame)
{
    state.PrimaryMaster = true;
    EXPECT_TRUE(Feed(Bytes("FF FF 06 80 00 02 00")).empty());
    receiver.ResetDecoder();
    // The rest of the old frame is noise now; a new frame decodes normally.
    EXPECT_TRUE(Feed(Bytes("00 84")).empty());
    auto wire = Bytes("FF FF");
    const auto frame = WithCheck(Bytes("06 80 00 02 00 00"));
    wire.insert(wire.end(), frame.begin(), frame.end());
    EXPECT_EQ(Feed(wire), std::vector<int> { 2 });
}

} // namespace
} // namespace lw
