/*
 * Checks the UTF-8 decoder. DecodeUtf8 returns the code points of well-formed input, and nothing
 * for overlong forms, surrogates, values past U+10FFFF, stray or missing continuation bytes and
 * impossible lead bytes. NextCodePoint moves a position past one code point and returns nothing at
 * the end of the text.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(Utf8, WellFormedTextDecodesAndEverythingElseIsRefused)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        // Nothing here means the whole input is refused, even when only its last bytes are bad.
        std::optional<std::u32string> decoded;
    };
    const Case cases[] = {
        { "empty", "", U"" },
        { "ascii", "PT-101", U"PT-101" },
        { "two bytes", "\xC3\xA9", U"\u00E9" },
        { "three bytes", "\xE2\x82\xAC", U"\u20AC" },
        { "four bytes", "\xF0\x9F\x98\x80", U"\U0001F600" },
        { "last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF" },
        { "overlong A in two", "\xC1\x81", std::nullopt },
        { "overlong NUL", "\xC0\x80", std::nullopt },
        { "overlong in three", "\xE0\x81\x81", std::nullopt },
        { "overlong in four", "\xF0\x80\x81\x81", std::nullopt },
        { "surrogate", "\xED\xA0\x80", std::nullopt },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt },
        { "stray continuation", "A\x80", std::nullopt },
        { "cut short", "A\xE2\x82", std::nullopt },
        { "no such lead", "\xFF", std::nullopt },
        { "lead then ascii",
            "\xC3"
            "A",
            std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded) << c.name;
}

TEST(Utf8, ARefusedSequenceLeavesThePositionWhereItWas)
{
    // The literal is split because "\xC1\x81B" would read B as a further hex digit.
    const std::string_view text = "A\xC1\x81"
                                  "B";
    std::size_t pos = 0;
    EXPECT_EQ(NextCodePoint(text, pos), U'A');
    EXPECT_EQ(pos, 1u);
    // C1 81 is an overlong 'A', so it is refused and pos stays at 1.
    EXPECT_EQ(NextCodePoint(text, pos), std::nullopt);
    EXPECT_EQ(pos, 1u);
    pos = text.size();
    EXPECT_EQ(NextCodePoint(text, pos), std::nullopt);
}

} // namespace
} // namespace lw
