/*
 * Checks the link layer's stateless helpers on frames written as hex text, with a check byte added
 * by WithCheck. ReplyCodec reads reply data by index counted from the response code, which sits
 * right after the byte count in short and long frames alike; Carries tells whether a field lies
 * inside that data. A Link is built only to look up pressure units, and each lookup can move its
 * current unit index. The rest covers the output-unit table, conversion between four-byte HART hex
 * text and decimal text, printf-like Format, and hex text to bytes and back.
 */
#include "Format.h"
#include "HexText.h"
#include "Link.h"
#include "LinkTestSupport.h"
#include "NumberConversion.h"
#include "ReplyCodec.h"
#include "UnitTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

namespace lw {
namespace {

using test::Bytes;
using test::WithCheck;

TEST(ReplyCodecTest, ReadsFieldsByDataIndex)
{
    // Short ACK: data (response code first) at offset 4.
    const auto shortAck = WithCheck(Bytes("06 80 01 04 00 00 07 09"));
    const ReplyCodec s(shortAck);
    EXPECT_EQ(s.ReplyInt(0, 1), 0x00u);
    EXPECT_EQ(s.ReplyInt(2, 1), 0x07u);
    // Four bytes are joined most significant first: data 00 00 07 09 give 0x00000709.
    EXPECT_EQ(s.ReplyInt(0, 4), 0x00000709u);
    // Widths 2 and 0 both give 0 here, although index 2 holds 07 09.
    EXPECT_EQ(s.ReplyInt(2, 2), 0u);
    EXPECT_EQ(s.ReplyInt(2, 0), 0u);

    // Long ACK: data at offset 8; 42 C8 00 00 is 100.0 most significant first.
    const auto longAck = WithCheck(Bytes("86 A6 7C 00 12 34 01 07 00 40 42 C8 00 00 0C"));
    const ReplyCodec l(longAck);
    EXPECT_EQ(l.ReplyInt(1, 1), 0x40u);
    EXPECT_EQ(l.ReplyInt(2, 4), 0x42C80000u);
    EXPECT_EQ(l.ReplyFloat(2), 100.0f);
    // ReplyFloatLE takes the same four bytes least significant first, so its bit pattern is 42 C8
    // 00 00 reversed.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(l.ReplyFloatLE(2)), 0x0000C842u);
    EXPECT_EQ(l.ReplyInt(6, 1), 0x0Cu);
    // The byte count 07 gives seven data bytes, indices 0 to 6, so index 7 already falls on the
    // check byte.
    EXPECT_EQ(l.ReplyInt(7, 1), 0u) << "past the data";
}

TEST(ReplyCodecTest, BurstFramesInEitherAddressFormReadFromTheirData)
{
    // Data (response code first) follow the byte count: frame byte 4 in a short frame, 8 in a
    // long one, whatever the frame's kind.
    for (const auto& frame :
        { WithCheck(Bytes("01 C0 01 04 00 40 07 09")), WithCheck(Bytes("81 E6 7C 00 12 34 01 04 00 40 07 09")) }) {
        SCOPED_TRACE(testing::PrintToString(frame));
        const ReplyCodec codec(frame);
        // Both frames carry the byte count 04 and data 00 40 07 09, read as 0x00400709.
        EXPECT_EQ(codec.ReplyInt(0, 4), 0x00400709u);
        EXPECT_EQ(codec.ReplyInt(1, 1), 0x40u);
        EXPECT_TRUE(codec.Carries(0, 4));
        EXPECT_FALSE(codec.Carries(0, 5));
    }
}

TEST(ReplyCodecTest, CarriesOnlyTheBytesBeforeTheCheckByte)
{
    // Long ACK with four data bytes after the status; an error reply with the status alone;
    // a short ACK with one data byte.
    const auto longAck = WithCheck(Bytes("86 A6 7C 00 12 34 01 06 00 40 42 C8 00 00"));
    const auto errorReply = WithCheck(Bytes("86 A6 7C 00 12 34 0D 02 40 00"));
    const auto shortAck = WithCheck(Bytes("06 80 01 03 00 00 07"));
    const std::vector<std::uint8_t> empty;
    struct Case {
        const std::vector<std::uint8_t>* frame;
        int index, width;
        bool carried;
    };
    const Case cases[] = {
        { &longAck, 0, 2, true },
        { &longAck, 2, 4, true },
        { &longAck, 2, 5, false }, // the check byte is no data
        { &longAck, 5, 1, true },
        { &longAck, 6, 1, false },
        { &errorReply, 0, 2, true },
        { &errorReply, 2, 1, false },
        { &shortAck, 2, 1, true },
        { &shortAck, 3, 1, false },
        { &longAck, -1, 1, false },
        { &longAck, 2, 0, false },
        { &empty, 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << '+' << c.width << " of " << c.frame->size() << " bytes");
        // Carries holds only for an index of at least 0, a width above 0, and index plus width
        // within the byte count. For the long ACK with count 06, 2+4 ends at 6 and fits, while 2+5
        // would reach the check byte.
        EXPECT_EQ(ReplyCodec(*c.frame).Carries(c.index, c.width), c.carried);
    }
}

TEST(ReplyCodecTest, TakeLongAddressFromCommandZeroReply)
{
    // Data: FE, manufacturer E6, type 7C, preambles, revisions..., flags, device id 00 01 00.
    const auto reply = WithCheck(Bytes("06 80 00 0E 00 00 FE E6 7C 05 07 05 02 00 00 00 01 00"));
    std::array<std::uint8_t, 5> address {};
    // The result 256 is the device id bytes 00 01 00 read as one number. The address keeps the low
    // six bits of the manufacturer byte (E6 becomes 26), then the device type and the three id
    // bytes.
    EXPECT_EQ(ReplyCodec(reply).TakeLongAddress(address), 256);
    EXPECT_EQ(address, (std::array<std::uint8_t, 5> { 0x26, 0x7C, 0x00, 0x01, 0x00 }));
}

TEST(UnitTablesTest, PressureUnitsAndCurrentIndex)
{
    VirtualClock clock;
    test::RecordingEvents events;
    ConnectionState state;
    Link link(clock, events, state);
    // A fresh Link starts at unit index 0. FindPressureUnit returns 0 and moves the index when the
    // code is in kPressureUnits, 237 being row 14, MPa.
    EXPECT_EQ(link.CurrentUnitIndex(), 0u);
    EXPECT_EQ(link.FindPressureUnit(237), 0);
    EXPECT_EQ(link.CurrentUnitIndex(), 14u);
    EXPECT_EQ(link.CurrentUnitName(), "MPa");
    // Unknown codes return 1 and leave the index where it was. 256 + 237 fails too, so the code is
    // not cut to a byte before the lookup.
    for (const int code : { 0, 15, 239, -1, 256 + 237 })
        EXPECT_EQ(link.FindPressureUnit(code), 1) << code;
    EXPECT_EQ(link.CurrentUnitIndex(), 14u);
    EXPECT_EQ(link.FindPressureUnit(12), 0);
    EXPECT_EQ(link.CurrentUnitName(), "kPa");

    std::string names;
    for (const auto& u : kPressureUnits)
        names += std::string(u.name) + "/" + std::to_string(u.code) + " ";
    // The joined list pins the table's order, which the unit index depends on: row 11 is kPa with
    // code 12.
    EXPECT_EQ(names,
        "inH2O/1 inHg/2 ftH2O/3 mmH2O/4 mmHg/5 psi/6 bar/7 mbar/8 g/cm2/9 kg/c2/10 Pa/11 kPa/12 torr/13 "
        "atm/14 MPa/237 mH2O/238 ");
}

TEST(UnitTablesTest, OutUnitsRightAlignedAndUnique)
{
    std::set<int> codes;
    for (const auto& u : kOutUnits) {
        // Every name is padded on the left to five characters, so none ends in a blank.
        EXPECT_EQ(u.name.size(), 5u) << u.name;
        EXPECT_NE(u.name.back(), ' ') << u.name;
        codes.insert(u.code);
    }
    // A set as large as the table shows that no code repeats, so a lookup by code has one answer.
    EXPECT_EQ(codes.size(), kOutUnits.size());
    struct Row {
        std::size_t row;
        int code;
        const char* name;
    };
    for (const auto& r : { Row { 0, 28, " m3/s" }, Row { 6, 138, "  L/h" }, Row { 12, 136, "gal/h" },
             Row { 18, 45, "    m" }, Row { 23, 62, "    t" }, Row { 34, 92, "kg/m3" }, Row { 36, 97, "  g/L" } }) {
        EXPECT_EQ(kOutUnits[r.row].code, r.code) << r.row;
        EXPECT_EQ(kOutUnits[r.row].name, r.name) << r.row;
        EXPECT_EQ(FindUnitRow(kOutUnits, static_cast<std::uint8_t>(r.code)), r.row);
    }
    EXPECT_EQ(FindUnitRow(kOutUnits, 1), std::nullopt);
}

TEST(NumberConversionTest, HartHexToDecimal)
{
    const std::pair<const char*, const char*> cases[] = {
        { "c0 01 02 03", "-2.01574778556824" },
        { "42 c8 00 00", "100" },
        { "41 20 00 00", "10" },
        { "3f 80", "1" }, // missing bytes read as 0
        { "", "0" },
        { "xx c8 00 00", "1.83670992315982e-38" }, // unscannable byte reads as 0
        { "7f 80 00 00", "inf" },
    };
    // Results are printed with up to fifteen significant digits, and infinity comes out as "inf".
    for (const auto& [in, out] : cases)
        EXPECT_EQ(HartHexToDecimalText(in), out) << in;
    // Only the first 99 characters count.
    EXPECT_EQ(HartHexToDecimalText(std::string(99, ' ') + "42 c8 00 00"), "0");
}

TEST(NumberConversionTest, DecimalToHartHex)
{
    const std::pair<const char*, const char*> numbers[] = {
        { "10", "41 20 00 00" },
        { "-100", "c2 c8 00 00" },
        { "  +1.5e2\t", "43 16 00 00" },
        { ".5", "3f 00 00 00" },
        { "5.", "40 a0 00 00" },
        { "-0", "80 00 00 00" },
        { "1E-3", "3a 83 12 6f" },
    };
    for (const auto& [in, out] : numbers)
        EXPECT_EQ(DecimalTextToHartHex(in), std::optional<std::string>(out)) << in;
    // Anything short of one complete decimal number fails. So do hex, inf, nan, a decimal comma
    // and 1e39, which exceeds single precision.
    for (const char* bad : { "", "  ", "abc", "1.5x", "1e", "--1", ".", "0x10", "inf", "nan", "1,5", "1e39" })
        EXPECT_EQ(DecimalTextToHartHex(bad), std::nullopt) << bad;
    // Typed entries become the nearest single-precision value; only finite ones exist.
    EXPECT_EQ(ParseSingle("3.6"), std::optional<float>(3.6f));
    EXPECT_EQ(ParseSingle(" 0.1 "), std::optional<float>(0.1f));
    EXPECT_EQ(ParseSingle("-3.4e38"), std::optional<float>(-3.4e38f));
    EXPECT_EQ(ParseSingle("-1e39"), std::nullopt);
}

TEST(FormatTest, FormatsLikePrintf)
{
    // A %s inside an argument is copied, not expanded again, and a 5000-character result is not
    // cut short.
    EXPECT_EQ(Format("%+.4e|%08lx|%s", 12.5, 0x41200000ul, "%s"), "+1.2500e+01|41200000|%s");
    EXPECT_EQ(Format("%s", std::string(5000, 'a').c_str()).size(), 5000u);
}

TEST(HexTextTest, BytesToHexAndBack)
{
    const std::vector<std::uint8_t> bytes { 0x00, 0x9a, 0xff, 0x10 };
    EXPECT_EQ(BytesToHex(bytes), "009aff10");
    EXPECT_EQ(BytesToHex(bytes, " "), "00 9a ff 10");
    EXPECT_EQ(BytesToHex(std::vector<std::uint8_t> {}), "");

    struct Case {
        const char* text;
        const char* skipped;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    const Case cases[] = {
        { "009AfF10", "", bytes },
        { "00 9a:ff 10", " :", bytes },
        { "0 09a ff10", " ", bytes }, // separators may fall inside a byte
        { "", "", std::vector<std::uint8_t> {} },
        { "00 9a", "", std::nullopt }, // a blank not allowed here
        { "009", "", std::nullopt }, // an odd digit count
        { "0x9a", "", std::nullopt },
        { "9g", "", std::nullopt },
    };
    // Digit case does not matter, and skipped characters may stand anywhere, even between the two
    // digits of a byte.
    for (const Case& c : cases)
        EXPECT_EQ(HexToBytes(c.text, c.skipped), c.bytes) << c.text;
    // The string is built with an embedded NUL so its full length is parsed; the NUL is not
    // skipped and fails the parse.
    EXPECT_EQ(HexToBytes(std::string("00") + '\0' + "01"), std::nullopt); // a NUL is no digit
}

} // namespace
} // namespace lw
