/*
 * Tests CheckWriteValue and StoredAs. CheckWriteValue takes a parameter found by
 * FindConfigParameter and the named field values meant for its write, and returns a refusal
 * message or nothing. StoredAs reports when the instrument would keep a text differently from how
 * it was typed. Each case fixes the exact wording of its refusal, including messages in the
 * window's own language and with its limits.
 */
#include "WriteChecks.h"

#include <gtest/gtest.h>

#include <limits>

// The checks every value passes before the tool writes it: typed into loopwise-cli or taken
// from a configuration file by a restore.
namespace lw::test {
namespace {

TEST(WriteChecks, FiniteWithinTheWindowsLimitsCodesOfItsListsTextsThatFit)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A nullptr refusal means the values may be written. The range cases refuse a lower value
    // equal to the upper as well as one above it. NaN and either infinity fail the finite checks,
    // and unit or alarm codes outside their lists are refused. The tag case shows trailing blanks
    // allowed past the eight characters, since they fill the field anyway. The long-tag case shows
    // a two-byte UTF-8 character counted as one Latin-1 character.
    const struct {
        const char* parameter;
        Fields values;
        const char* refusal; // nullptr: may be written
    } cases[] = {
        { "damping", { { "damping", 0.5f } }, nullptr },
        { "damping", { { "damping", kNan } }, "Invalid damping value!" },
        { "damping", { { "damping", -kInf } }, "Invalid damping value!" },
        { "range", { { "unit", 12u }, { "upper", 100.0f }, { "lower", -0.5f } }, nullptr },
        { "range", { { "unit", 12u }, { "upper", kInf }, { "lower", 0.0f } }, "Invalid upper range value!" },
        { "range", { { "unit", 12u }, { "upper", -100.0f }, { "lower", 0.0f } },
            "Lower range value must be below the upper range value!" },
        { "range", { { "unit", 12u }, { "upper", 5.0f }, { "lower", 5.0f } },
            "Lower range value must be below the upper range value!" },
        { "range", { { "unit", 250u }, { "upper", 100.0f }, { "lower", 0.0f } }, "Unknown range unit!" },
        // The limits as the window compares them, in single precision: 3.6 is inside.
        { "saturation-current", { { "low", 3.6f }, { "high", 20.5f } }, nullptr },
        { "saturation-current", { { "low", 3.59f }, { "high", 20.5f } }, "低点饱和电流超范围! (limits: 3.6 to 8 mA)" },
        { "alarm-current", { { "low", 3.6f }, { "high", 22.01f } },
            "High alarm current out of range! (limits: 16 to 22 mA)" },
        { "alarm-current", { { "low", kNan }, { "high", 21.0f } },
            "Low alarm current incorrect! (limits: 3.5 to 8 mA)" },
        { "alarm-direction", { { "alarm-direction", 239u } }, nullptr },
        { "alarm-direction", { { "alarm-direction", 2u } }, "Invalid alarm code! (allowed: 0, 1, 239)" },
        { "out", { { "out-unit", 19u }, { "out-lower", 0.0f }, { "out-upper", kNan } }, "Invalid OUT URV!" },
        { "out", { { "out-unit", 0u }, { "out-lower", 0.0f }, { "out-upper", 1.0f } }, "Unknown OUT unit!" },
        { "polling-address", { { "address", 64u } }, "Enter Addr: H5:0~15; H7:0~63." },
        { "assembly", { { "assembly", 16777216u } }, "Assembly out of range: 0~16777215!" },
        // Texts: blanks after the last character fill the field anyway.
        { "tag", { { "tag", std::string("PT\t101") } },
            "Please check for invalid characters of Tag! (at most 8 characters, each one of A to Z, 0 to 9, space "
            "and !\"#$%&'()*+,-./:;<=>?@[\\]^_)" },
        { "tag", { { "tag", std::string("pt-101          ") } }, nullptr },
        { "tag", { { "tag", std::string("PT-101-X9") } }, "Tag too long: at most 8 characters!" },
        { "long-tag", { { "long-tag", std::string(32, '\xE9') } },
            "Long tag character not allowed! (at most 32 characters, each a Latin-1 character)" },
        { "long-tag", { { "long-tag", std::string(16, 'L') + "\xC3\xA9" + std::string(15, 'L') } }, nullptr },
        { "long-tag", { { "long-tag", std::string(33, 'L') } }, "Long tag too long: at most 32 characters!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        // FindConfigParameter is dereferenced directly, so every name in the table must be a known
        // parameter.
        const auto refusal = CheckWriteValue(*FindConfigParameter(c.parameter), c.values);
        // value_or("(none)") turns both sides into text, so a missing or unexpected refusal shows
        // in the failure. DescribeFields prints the values as the write request lays them out.
        EXPECT_EQ(refusal.value_or("(none)"), c.refusal != nullptr ? c.refusal : "(none)")
            << c.parameter << " " << DescribeFields(FindConfigParameter(c.parameter)->WriteLayout().request, c.values);
    }
}

TEST(WriteChecks, LowerCaseInPackedTextIsSaidNotHidden)
{
    // The tag is a packed text kept in upper case only. StoredAs returns a notice naming both
    // forms when the typed text differs from what is stored.
    const auto said = StoredAs(*FindConfigParameter("tag"), { { "tag", std::string("pt-9") } });
    EXPECT_EQ(said.value_or("(none)"), "tag: the instrument keeps upper case only: \"pt-9\" is written as \"PT-9\"");
    // No notice for text already in upper case.
    EXPECT_FALSE(StoredAs(*FindConfigParameter("tag"), { { "tag", std::string("PT-9") } }));
    // The long tag keeps each character as typed.
    EXPECT_FALSE(StoredAs(*FindConfigParameter("long-tag"), { { "long-tag", std::string("pt-9") } }));
}

} // namespace
} // namespace lw::test
