#include "ForeignInstrument.h"
#include "HartSimOptions.h"
#include "SimTestSupport.h"
#include "TransmitterModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lw {
namespace {

using test::Hex;

// Another maker's HART 7 mass flow device, past power-up, 1250 kg/h flowing in a 0..2500 kg/h
// range.
class ForeignModelTest : public ::testing::Test {
protected:
    explicit ForeignModelTest(int revision = 7)
        : model(Config(revision))
    {
        for (const std::uint8_t master : { 0x80, 0x00 })
            model.Answer(test::ParseOne(test::RequestBytes(0x02, { master }, 0, "")), now);
    }

    static TransmitterConfig Config(int revision)
    {
        TransmitterConfig base;
        base.universalRevision = revision;
        return ForeignFlowConfig(base);
    }

    // Response code, device status and data of a primary master's long request.
    std::string Send(std::uint8_t command, const char* data = "")
    {
        auto address = model.LongAddress();
        address[0] |= 0x80;
        const auto reply = model.Answer(
            test::ParseOne(test::RequestBytes(0x82, { address.begin(), address.end() }, command, data)), now);
        return reply ? HexBytes(test::ParseReply(*reply).data) : "(silent)";
    }

    TransmitterModel model;
    double now = 1000.0;
};

TEST_F(ForeignModelTest, AnswersTheGenericReadsInItsOwnUnitsAndLayouts)
{
    struct Case {
        std::uint8_t command;
        const char* request;
        const char* reply; // response code, device status, data
    };
    const Case cases[] = {
        // Expanded device type F9FD; hardware revision 3 and signalling code 1 in one byte (19);
        // four device variables; manufacturer and distributor 00F9; profile 1.
        { 0, "", "00 00 FE F9 FD 05 07 01 03 19 00 001234 05 04 0000 00 00F9 00F9 01" },
        { 1, "", "00 00 4B 449C4000" }, // 1250 kg/h
        { 2, "", "00 00 41400000 42480000" }, // 12 mA, 50 %
        // PV, SV, TV and QV are the device variables 0 to 3.
        { 50, "", "00 00 00 01 02 03" },
        // Mass flow and temperature; a code naming no variable: not used, NaN.
        { 33, "00 01 07", "00 00 00 4B 449C4000 01 20 41AC0000 07 FA 7FC00000" },
        // Extended status, then code, classification, unit, value and status per slot (246 is
        // PV), then the time of the reading (1 s after midnight, in 1/32 ms).
        { 9, "01 F6", "00 00 00 01 40 20 41AC0000 C0 F6 48 4B 449C4000 C0 00007D00" },
        // Serial, limits unit, upper and lower limits, damping, minimum span, classification,
        // family, acquisition period, properties.
        { 54, "00", "00 00 00 001234 4B 459C4000 C59C4000 3F000000 42480000 48 0E 00000C80 00" },
        { 54, "09", "02 00" },
        // The maker's commands are not implemented, reads and writes alike.
        { 128, "", "40 00" },
        { 135, "0000", "40 00" },
        { 192, "0100", "40 00" },
        { 222, "40733333 41A40000", "40 00" },
        { 253, "", "40 00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.command, c.request), Hex(c.reply)) << "command " << int { c.command };

    // Command 3: the current, then the four dynamic variables with their units.
    const auto dynamic = test::Bytes(Send(3));
    ASSERT_EQ(dynamic.size(), 2u + 4u + 4u * 5u);
    EXPECT_EQ(HexBytes({ dynamic.begin() + 6, dynamic.begin() + 11 }), Hex("4B 449C4000"));
    EXPECT_EQ(dynamic[11], 32); // degC
    EXPECT_EQ(dynamic[16], 92); // kg/m3
    EXPECT_EQ(dynamic[21], 19); // m3/h
}

TEST_F(ForeignModelTest, KeepsItsDateInHartOrderAndItsUnitsByClass)
{
    // 13 December 2026: day, month, year - 1900.
    EXPECT_EQ(Send(13).substr(Send(13).size() - 8), Hex("0D 0C 7E"));

    const std::string record = "000000000000 000000000000000000000000 ";
    // 17 May 2024 in HART's order is taken; the same date in the maker's order is not a date.
    EXPECT_EQ(Send(18, (record + "11 05 7C").c_str()).substr(0, 5), Hex("00 40"));
    EXPECT_EQ(Send(13).substr(Send(13).size() - 8), Hex("11 05 7C"));
    EXPECT_EQ(Send(18, (record + "7C 05 11").c_str()), Hex("09 40"));
    EXPECT_EQ(Send(13).substr(Send(13).size() - 8), Hex("11 05 7C"));

    // A mass flow unit is taken, a pressure unit is not.
    EXPECT_EQ(Send(44, "0C"), Hex("02 40"));
    EXPECT_EQ(Send(44, "49"), Hex("00 40 49")); // kg/s
    const auto kgPerS = test::Bytes(Send(1));
    EXPECT_EQ(kgPerS[2], 73);
    // The range in t/h: 0 to 2 t/h.
    EXPECT_EQ(Send(35, "4E 40000000 00000000"), Hex("00 40 4E 40000000 00000000"));
    EXPECT_EQ(Send(2), Hex("00 40 41600000 427A0000")) << "1250 kg/h of 2000 kg/h: 14 mA, 62.5 %";
}

TEST(ForeignModelRevision5, HasTheShortIdentityAndNoCommand9)
{
    TransmitterConfig base;
    base.universalRevision = 5;
    TransmitterModel model(ForeignFlowConfig(base));
    const auto reply = model.Answer(test::ParseOne(test::RequestBytes(0x02, { 0x80 }, 0, "")), 0.0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(HexBytes(test::ParseReply(*reply).data), Hex("00 20 FE F9 FD 05 05 01 03 19 00 001234"));
    const auto nine = model.Answer(test::ParseOne(test::RequestBytes(0x02, { 0x80 }, 9, "00")), 0.0);
    ASSERT_TRUE(nine);
    EXPECT_EQ(HexBytes(test::ParseReply(*nine).data), Hex("40 00"));
}

TEST(ForeignOption, MakesTheFlowDeviceAndKeepsWhatIsGivenWithIt)
{
    std::string error;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "--pressure", "300", "--foreign", "--revision", "5", "--address", "4" },
             { "--foreign", "--pressure", "300", "--revision", "5", "--address", "4" } }) {
        const auto o = ParseHartSimOptions(args, error);
        ASSERT_TRUE(o) << error;
        EXPECT_TRUE(o->config.foreign);
        EXPECT_EQ(o->config.manufacturerId, 0xF9);
        EXPECT_EQ(o->config.deviceType, 0xFD);
        EXPECT_EQ(o->config.manufacturerCode, 0x00F9);
        EXPECT_DOUBLE_EQ(o->config.pressure, 300.0) << args.front();
        EXPECT_EQ(o->config.universalRevision, 5);
        EXPECT_EQ(o->config.pollingAddress, 4);
    }
    const std::vector<std::string> none {};
    EXPECT_FALSE(ParseHartSimOptions(none, error)->config.foreign);
    EXPECT_NE(HartSimUsage().find("--foreign"), std::string::npos);
}

} // namespace
} // namespace lw
