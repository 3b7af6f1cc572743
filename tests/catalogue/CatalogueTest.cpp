/*
 * Checks the command catalogue both ways. Each command appears once with a name and can be looked
 * up by number. Requests are built from typed fields into exact bytes, or refused with a message
 * that names the field. Reply payloads are read back into typed fields, with a flag for whether
 * every expected byte arrived, and response codes are turned into words that depend on the
 * command.
 */
#include "Catalogue.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace lw {
namespace {

using test::Bytes;

TEST(Catalogue, EachCommandOnceWithItsName)
{
    std::set<int> seen;
    for (const CommandLayout& c : Commands()) {
        // A duplicate number fails the insert; int{} prints the number as a number whatever its
        // type.
        EXPECT_TRUE(seen.insert(c.number).second) << int { c.number };
        EXPECT_FALSE(c.name.empty()) << int { c.number };
        // The lookup must return the very entry held in Commands(), not an equal copy.
        EXPECT_EQ(FindCommandLayout(c.number), &c);
    }
    // Every command the window sends.
    for (int n : { 0, 1, 2, 6, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 34, 35, 36, 37, 40, 43, 44, 45, 46, 47, 108, 109,
             128, 130, 131, 134, 135, 165, 172, 192, 193, 213, 214, 215, 218, 219, 221, 222, 223, 224, 227 })
        EXPECT_NE(FindCommandLayout(n), nullptr) << n;
    // A number outside the catalogue gives nullptr.
    EXPECT_EQ(FindCommandLayout(99), nullptr);
}

struct RequestCase {
    int command;
    Fields values;
    const char* bytes; // nullptr: refused
    const char* error = "";
};

TEST(Catalogue, RequestsFromTypedFields)
{
    // Refused cases must give no bytes and exactly the expected error, naming the field and why:
    // 256 does not fit in 1 byte, whose largest value is 255, a value is missing, or an unsigned
    // is given where a float is expected.
    const RequestCase cases[] = {
        { 6, { { "address", 5u } }, "05" },
        { 6, { { "address", 256u } }, nullptr, "address: 256 does not fit 1 bytes" },
        { 34, { { "damping", 2.5f } }, "40 20 00 00" },
        { 34, {}, nullptr, "damping: no value" },
        { 34, { { "damping", 2u } }, nullptr, "damping: wrong kind of value" },
        { 35, { { "unit", 12u }, { "upper", 100.0f }, { "lower", 0.0f } }, "0c 42 c8 00 00 00 00 00 00" },
        { 19, { { "assembly", 70000u } }, "01 11 70" },
        { 18, { { "tag", "pt-7" }, { "descriptor", "" }, { "date", DateBytes { 0x7B, 0x0A, 0x1E } } },
            "41 4B 77 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 7B 0A 1E" },
        { 18, { { "tag", "PT~7" }, { "descriptor", "" }, { "date", DateBytes {} } }, nullptr,
            "tag: a character it cannot hold" },
        { 22, { { "long-tag", "Ab\xC3\xA9" } },
            "41 62 E9 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20" },
        { 22, { { "long-tag", "\xE2\x82\xAC" } }, nullptr, "long-tag: a character it cannot hold" },
        // An overlong "A" is not text in any field.
        { 22, { { "long-tag", "\xC1\x81" } }, nullptr, "long-tag: a character it cannot hold" },
        { 18, { { "tag", "\xC1\x81" }, { "descriptor", "" }, { "date", DateBytes {} } }, nullptr,
            "tag: a character it cannot hold" },
        { 134, { { "display", 2u } }, "02 00" },
        { 172, {}, "7d 13 a2 c4 5e 09" },
        { 193, { { "device-type", 0x7Cu }, { "device-id", 0x1234u } }, "0c 04 84 07 98 25 00 7c 00 00 12 34" },
        { 213, {}, "01" },
        { 215, { { "out-unit", 19u }, { "out-lower", -1.0f }, { "out-upper", 1.0f } }, "13 bf 80 00 00 3f 80 00 00" },
        { 227, { { "manufacturer-code", 0x5Au } }, "06 00 5a" },
        { 36, {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandLayout* layout = FindCommandLayout(c.command);
        ASSERT_NE(layout, nullptr);
        std::string error;
        const auto bytes = layout->BuildRequest(c.values, &error);
        if (c.bytes == nullptr) {
            EXPECT_FALSE(bytes.has_value());
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << error;
        EXPECT_EQ(*bytes, Bytes(c.bytes));
        // A built request is always RequestBytes() long; a command with no request fields, as 36
        // shows, builds an empty one.
        EXPECT_EQ(bytes->size(), layout->RequestBytes());
    }
}

struct ReplyCase {
    int command;
    const char* payload; // from the response code on
    const char* fields;
    bool complete;
};

TEST(Catalogue, RepliesAsTypedFieldsWithTheByteCountChecked)
{
    // A field cut short is left out, not read as zero, and clears complete. One more trailing byte
    // in the second command 15 case yields one more field rather than being ignored.
    const ReplyCase cases[] = {
        { 1, "00 00 0c 41 48 00 00", "unit=kPa pv=12.5", true },
        // Cut short: the unit arrived, the value did not, and it is absent rather than 0.
        { 1, "00 00 0c 41 48 00", "unit=kPa", false },
        // An error reply carries only the two status bytes.
        { 15, "07 40", "", false },
        { 15, "00 00 00 01 0c 42 c8 00 00 00 00 00 00 3f 00 00 00 00 5a",
            "alarm-direction=0 transfer-function=1 unit=kPa upper=100 lower=0 damping=0.5 write-protect=0 "
            "distributor=90",
            true },
        { 15, "00 00 00 01 0c 42 c8 00 00 00 00 00 00 3f 00 00 00 00 5a 03",
            "alarm-direction=0 transfer-function=1 unit=kPa upper=100 lower=0 damping=0.5 write-protect=0 "
            "distributor=90 analog-flags=3",
            true },
        // Revision 5 identity: the revision 7 fields are absent, the reply complete.
        { 0, "00 00 fe 5a 7c 05 05 01 03 08 00 00 12 34",
            "expansion=254 manufacturer=90 device-type=124 request-preambles=5 universal-revision=5 device-revision=1 "
            "software-revision=3 hardware-revision=8 flags=0 device-id=4660",
            true },
        { 13, "00 00 41 4B 77 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 7B 0A 1E",
            "tag=PT-7 descriptor= date=2023-10-30", true },
        { 20, "00 00 41 62 E9 00 20", "", false },
        { 172, "00 00 7d 13 a2 c4 5e 09 52 31 32 2e 35 30", "version=R12.50", true },
        { 213, "00 00 01 00 00 48 41 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 c0",
            "set=1 dp=12.5 t2=1 t1=0 ts=0 ap=-2", true },
        { 214, "00 00 13 41 48 00 00 00 00 00 00 42 c8 00 00", "out-unit=m3/h out=12.5 out-lower=0 out-upper=100",
            true },
        { 128, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 40 00 00 00 3f 80 00 00",
            "unit=bar upper-trim=2 lower-trim=1", true },
        { 223, "00 00 40 73 33 33 41 a4 00 00 ff 00 00 00 00 00 00 00 00",
            "saturation-low=3.8 saturation-high=20.5 unit=unit 255 low-alert=0 high-alert=0", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandLayout* layout = FindCommandLayout(c.command);
        ASSERT_NE(layout, nullptr);
        const auto reply = ReadReply(*layout, Bytes(c.payload));
        ASSERT_TRUE(reply.has_value());
        // The expected text lists only the fields that arrived, in reply order, so an absent field
        // cannot pass as a zero.
        EXPECT_EQ(DescribeFields(layout->reply, reply->fields), c.fields);
        EXPECT_EQ(reply->complete, c.complete);
    }
    // A single byte, shorter than the two status bytes, gives no reply at all.
    EXPECT_FALSE(ReadReply(*FindCommandLayout(1), Bytes("00")).has_value());
}

TEST(Catalogue, ResponseCodeWordsDependOnTheCommand)
{
    const struct {
        int command;
        std::uint8_t code;
        std::string_view words;
    } cases[] = {
        { 35, 9, "Lower range value too high." },
        { 36, 9, "Applied process too high." },
        { 45, 9, "Not in proper current mode." },
        { 15, 9, "Unknown error!" },
        { 18, 7, "In write protect mode." },
        { 37, 14, "New lower range value pushed." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindCommandLayout(c.command)->Words(c.code), c.words) << c.command << " " << int { c.code };
}

} // namespace
} // namespace lw
