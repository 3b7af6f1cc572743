// The instrument's encodings against known bytes and against the master's own, which are
// written apart: where the two disagree, one of them is wrong.
#include "InstrumentCodec.h"
#include "HartCodec.h"
#include "PackedAscii.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lw {
namespace {

TEST(InstrumentCodec, FloatsAsKnownBytesAndAsTheMasterReadsThem)
{
    struct Case {
        float value;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {
        { 1.0f, { 0x3F, 0x80, 0x00, 0x00 } },
        { -2.5f, { 0xC0, 0x20, 0x00, 0x00 } },
        { 0.0f, { 0x00, 0x00, 0x00, 0x00 } },
        { -0.0f, { 0x80, 0x00, 0x00, 0x00 } },
        { std::numeric_limits<float>::infinity(), { 0x7F, 0x80, 0x00, 0x00 } },
        { std::numeric_limits<float>::denorm_min(), { 0x00, 0x00, 0x00, 0x01 } },
        { 100.0f, { 0x42, 0xC8, 0x00, 0x00 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFloat(c.value), c.bytes) << c.value;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(DecodeFloat(c.bytes)), std::bit_cast<std::uint32_t>(c.value));
    }
    // The NaN the instrument sends for "no value" keeps its bits both ways.
    const std::array<std::uint8_t, 4> nan { 0x7F, 0xA0, 0x00, 0x00 };
    EXPECT_TRUE(std::isnan(DecodeFloat(nan)));
    EXPECT_EQ(EncodeFloat(DecodeFloat(nan)), nan);

    for (float v = 1.0e-30f; std::fabs(v) < 1.0e30f; v = v * -3.7f + 0.3f) {
        EXPECT_EQ(EncodeFloat(v), FloatToBytesBE(v)) << v;
        const auto bytes = EncodeFloat(v);
        EXPECT_EQ(FloatFromBytesBE(bytes.data()), v);
    }
}

TEST(InstrumentCodec, CheckByteIsTheParityOfTheFrame)
{
    const std::vector<std::uint8_t> frame { 0x86, 0xA6, 0x7A, 0x12, 0x34, 0x56, 0x00, 0x00 };
    EXPECT_EQ(FrameCheckByte(frame), 0x86 ^ 0xA6 ^ 0x7A ^ 0x12 ^ 0x34 ^ 0x56);
    EXPECT_EQ(FrameCheckByte(frame), CheckByte(frame));
    EXPECT_EQ(FrameCheckByte({}), 0);
}

TEST(InstrumentCodec, PackedAsciiAsKnownBytesAndAsTheMasterPacksIt)
{
    EXPECT_EQ(PackAsciiField("ABCD", 4), (std::vector<std::uint8_t> { 0x04, 0x20, 0xC4 }));
    // Padded with blanks (code 32), cut to the field, lower case raised, the unsendable as '?'.
    EXPECT_EQ(PackAsciiField("", 4), (std::vector<std::uint8_t> { 0x82, 0x08, 0x20 }));
    EXPECT_EQ(PackAsciiField("abcdEFGH", 4), PackAsciiField("ABCD", 4));
    EXPECT_EQ(PackAsciiField("A~", 4), PackAsciiField("A?", 4));

    for (const std::string text : { "PT-101", "PRESSURE XMTR", "SIMULATED TRANSMITTER", "@[\\]^_ !09:?", "tag 7" }) {
        for (const std::size_t chars : { kTagChars, kDescriptorChars, kMessageChars }) {
            const auto master = PackText(text, chars);
            ASSERT_TRUE(master.has_value()) << text;
            EXPECT_EQ(PackAsciiField(text, chars), *master) << text << " in " << chars;
            EXPECT_EQ(UnpackAscii(PackAsciiField(text, chars)), *PrepareText(text, chars));
        }
    }
}

} // namespace
} // namespace lw
