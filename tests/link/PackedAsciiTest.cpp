// Packed ASCII and the preparation of the tag, descriptor and message entries; the date of
// the tag record.
#include "PackedAscii.h"
#include "HartDate.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lw {
namespace {

using test::Bytes;
using ByteVector = std::vector<std::uint8_t>;

TEST(PackedAsciiTest, PacksAndUnpacksGroups)
{
    struct Case {
        const char* text;
        std::size_t length;
        const char* packed;
    };
    const Case cases[] = {
        { "ABCD", 4, "04 20 C4" }, { "", 8, "82 08 20 82 08 20" }, // eight spaces
        { "@@@@", 4, "00 00 00" }, { "____", 4, "7D F7 DF" }, { "????", 4, "FF FF FF" },
        { "PT-101", 8, "41 4B 71 C3 18 20" }, // padded with two spaces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto packed = PackText(c.text, c.length);
        ASSERT_TRUE(packed);
        EXPECT_EQ(*packed, Bytes(c.packed));
        std::string padded(c.text);
        padded.resize(c.length, ' ');
        EXPECT_EQ(UnpackAscii(*packed), padded);
    }
    EXPECT_EQ(PackAscii("ABCD"), 0x0420C4u);
    EXPECT_EQ(PackAscii("abcd"), 0x0420C4u);
    // Only whole groups are decoded.
    EXPECT_EQ(UnpackAscii(Bytes("04 20 C4 82 08")), "ABCD");
    EXPECT_EQ(UnpackAscii({}), "");
}

TEST(PackedAsciiTest, WholeAlphabetRoundTrip)
{
    std::string alphabet;
    for (char c = ' '; c <= '_'; ++c)
        alphabet.push_back(c);
    ASSERT_EQ(alphabet.size(), 64u);
    const auto packed = PackText(alphabet, 64);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->size(), 48u);
    EXPECT_EQ(UnpackAscii(*packed), alphabet);
    // Every code reads back as a character that packs to the same code.
    for (std::uint32_t code = 0; code < 64; ++code)
        EXPECT_EQ(PackedCode(UnpackedChar(code)), code) << code;
}

TEST(PackedAsciiTest, PreparesEntries)
{
    struct Case {
        const char* utf8;
        std::size_t length;
        std::optional<std::string> prepared;
    };
    const Case cases[] = {
        { "pt-101", 8, "PT-101  " }, { "  ab", 8, "  AB    " }, // leading blanks stay
        { "abcdefghijklmnopqrstuvwxyz", 16, "ABCDEFGHIJKLMNOP" }, // only the first 16 count
        { "ABCDEFGH~", 8, "ABCDEFGH" }, // what lies beyond the field is not looked at
        { "", 8, "        " },
        // Refused: above "_" or below the space, after upper-casing.
        { "PT~101", 8, std::nullopt }, { "{", 8, std::nullopt }, { "a`", 8, std::nullopt },
        { "DEL\x7f", 8, std::nullopt }, { "TAB\t", 8, std::nullopt }, { "\xc3\xa9", 8, std::nullopt }, // é, Latin-1
        { "\xc3\x9f", 8, std::nullopt }, // ß: its upper case "SS" would be two characters
        { "\xc4\xb1", 8, std::nullopt }, // dotless i, beyond Latin-1, upper case "I"
        { "\xc5\xbf", 8, std::nullopt }, // long s, beyond Latin-1, upper case "S"
        { "\xef\xac\x80", 8, std::nullopt }, // the ligature ff
        { "\xf0\x9f\x98\x80", 8, std::nullopt }, // an emoji
        { "AB\xff", 8, std::nullopt }, // not UTF-8
        { "AB\xc3", 8, std::nullopt }, // cut sequence
        { "\xc1\x81", 8, std::nullopt }, // overlong "A"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.utf8 << '"');
        EXPECT_EQ(PrepareText(c.utf8, c.length), c.prepared);
        EXPECT_EQ(PackText(c.utf8, c.length).has_value(), c.prepared.has_value());
    }
    EXPECT_EQ(PrepareText(std::string("A\0B", 3), 8), std::nullopt) << "a NUL inside the entry";
}

TEST(HartDateTest, ScansLikePercentDDashes)
{
    struct Case {
        std::string text;
        std::optional<DateBytes> bytes;
        bool scanned;
    };
    const Case cases[] = {
        { "2023-10-30", DateBytes { 0x7B, 0x0A, 0x1E }, true },
        { " 2023- 1-\t5 and more", DateBytes { 123, 1, 5 }, true },
        { "+2023-010-30x", DateBytes { 123, 10, 30 }, true },
        { "1900-0-0", DateBytes { 0, 0, 0 }, true },
        { "2155-255-255", DateBytes { 255, 255, 255 }, true },
        // Scanned, but does not fit its bytes.
        { "1899-12-31", std::nullopt, true },
        { "2156-1-1", std::nullopt, true },
        { "2023-256-1", std::nullopt, true },
        { "2023--1-1", std::nullopt, true },
        { "2023-1-99999999999999999999", std::nullopt, true },
        { "-2023-1-1", std::nullopt, true },
        // Fewer than three numbers.
        { "", std::nullopt, false },
        { "2023/10/30", std::nullopt, false },
        { "2023 -10-30", std::nullopt, false },
        { "2023-10", std::nullopt, false },
        { "2023-10-", std::nullopt, false },
        { "2023-10-x", std::nullopt, false },
        { "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x93-1-1", std::nullopt, false }, // full-width digits
        // Only the first characters are read.
        { std::string(kDateTextLimit - 8, ' ') + "2023-1-1", DateBytes { 123, 1, 1 }, true },
        { std::string(kDateTextLimit - 7, ' ') + "2023-1-1", std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto typed = ScanDate(c.text);
        EXPECT_EQ(typed.has_value(), c.scanned);
        EXPECT_EQ(typed ? DateToBytes(*typed) : std::nullopt, c.bytes);
    }
}

TEST(HartDateTest, EveryDateAnInstrumentHoldsReadsBackAsItself)
{
    EXPECT_EQ(FormatDate({ 0x7B, 0x0A, 0x1E }), "2023-10-30");
    for (int year = 0; year < 256; year += 5)
        for (const int monthDay : { 0, 1, 9, 12, 31, 99, 100, 255 }) {
            const DateBytes bytes { static_cast<std::uint8_t>(year), static_cast<std::uint8_t>(monthDay),
                static_cast<std::uint8_t>(255 - monthDay) };
            const auto typed = ScanDate(FormatDate(bytes));
            ASSERT_TRUE(typed) << FormatDate(bytes);
            EXPECT_EQ(DateToBytes(*typed), bytes) << FormatDate(bytes);
        }
}

} // namespace
} // namespace lw
