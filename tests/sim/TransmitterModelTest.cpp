#include "TransmitterModel.h"
#include "HartCodec.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>

namespace lw {
namespace {

using test::Bytes;
using test::Hex;

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct bytes in every text field so a swapped or shifted field shows.
        auto& s = model.State();
        std::iota(s.tag.begin(), s.tag.end(), std::uint8_t { 0x01 });
        std::iota(s.descriptor.begin(), s.descriptor.end(), std::uint8_t { 0x11 });
        s.date = { 0x7B, 0x0A, 0x1E };
        std::iota(s.message.begin(), s.message.end(), std::uint8_t { 0x21 });
        s.longTag.fill(' ');
        const std::string tag = "PT-101";
        std::copy(tag.begin(), tag.end(), s.longTag.begin());
        // Past power-up: each master has had its cold-start reply.
        for (const std::uint8_t master : { 0x80, 0x00 })
            model.Answer(test::ParseOne(test::RequestBytes(0x02, { master }, 0, "")), now);
    }

    // The whole reply frame to a request, or nothing when the instrument stays silent.
    std::optional<std::vector<std::uint8_t>> Frame(
        std::uint8_t delimiter, const std::vector<std::uint8_t>& address, std::uint8_t command, const char* data)
    {
        return model.Answer(test::ParseOne(test::RequestBytes(delimiter, address, command, data)), now);
    }

    // Response code, device status and data of a primary master's long request.
    std::string Send(std::uint8_t command, const char* data = "")
    {
        auto address = model.LongAddress();
        address[0] |= 0x80;
        const auto reply = Frame(0x82, { address.begin(), address.end() }, command, data);
        if (!reply)
            return "(silent)";
        return HexBytes(test::ParseReply(*reply).data);
    }

    std::uint8_t Code(std::uint8_t command, const char* data = "") { return Bytes(Send(command, data)).at(0); }

    // Everything the read commands show, to prove a refused write changed nothing.
    std::string Snapshot()
    {
        std::string all;
        for (std::uint8_t command : { 0, 2, 12, 13, 14, 15, 16, 20, 128, 165, 214, 218, 221, 223 })
            all += Send(command) + " | ";
        return all + Send(172, "7D13A2C45E09");
    }

    TransmitterModel model;
    double now = 1000.0;
};

TEST_F(ModelTest, ReadCommandsAnswerWithTheLayoutsTheToolReads)
{
    struct Case {
        std::uint8_t command;
        const char* request;
        const char* reply; // response code, device status, data
    };
    const Case cases[] = {
        { 0, "", "00 00 FE 5A 7C 05 07 01 03 08 00 00 12 34 05 02 00 00 00 00 5A 00 5A 01" },
        { 1, "", "00 00 0C 41C80000" },
        { 2, "", "00 00 41000000 41C80000" },
        { 3, "", "00 00 41000000 0C 41C80000 20 41C80000" },
        { 12, "", "00 00 2122232425262728292A2B2C2D2E2F303132333435363738" },
        { 13, "", "00 00 010203040506 1112131415161718191A1B1C 7B0A1E" },
        { 14, "", "00 00 001234 0C 447A0000 C2C80000 41200000" },
        { 15, "", "00 00 00 00 0C 42C80000 00000000 3F000000 00 5A 00" },
        { 16, "", "00 00 011170" },
        // Device variables: pressure and sensor temperature, PV and SV; TV and QV none.
        { 33, "00 01", "00 00 00 0C 41C80000 01 20 41C80000" },
        { 50, "", "00 00 00 01 FA FA" },
        { 20, "", "00 00 50542D313031 2020202020202020202020202020202020202020202020202020" },
        { 128, "", "00 00 00000000000000000000000000 0C 447A0000 00000000" },
        { 165, "", "00 00 00" },
        { 172, "7D13A2C45E09", "00 00 7D13A2C45E09 5231322E3530" },
        { 213, "01", "00 00 01 2F3A524A 008CEB4A 0004EC4A 0050C34A 80E6C54A" },
        { 214, "", "00 00 13 41C80000 00000000 42C80000" },
        { 218, "", "00 00 00000000" },
        { 221, "", "00 00 00 40666666 41A80000" },
        { 223, "", "00 00 40733333 41A40000 0C C2C80000 447A0000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.command, c.request), Hex(c.reply)) << "command " << int { c.command };
}

TEST(ModelRevision, Revision5IdentityHasTheShortLayout)
{
    TransmitterConfig config;
    config.universalRevision = 5;
    config.pollingAddress = 5;
    config.deviceId = 0x000100;
    TransmitterModel model(config);
    const auto reply = model.Answer(test::ParseOne(test::RequestBytes(0x02, { 0x85 }, 0, "")), 0.0);
    ASSERT_TRUE(reply);
    // Multidrop (address 5): the loop current is fixed, status bit 0x08; the first reply after
    // power-up says cold start (0x20).
    EXPECT_EQ(HexBytes(*reply), Hex("06 85 00 0E 00 28 FE 5A 7C 05 05 01 03 08 00 000100 76"));
}

TEST_F(ModelTest, WritesReadBack)
{
    struct Case {
        std::uint8_t write;
        const char* data;
        const char* reply; // the write's reply: code, status (configuration changed), echo
        std::uint8_t read;
        const char* readData;
        const char* readBack;
    };
    const Case cases[] = {
        { 17, "A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8",
            "00 40 A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8", 12, "",
            "00 40 A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8" },
        { 18, "C1C2C3C4C5C6 D1D2D3D4D5D6D7D8D9DADBDC 7C0C1F", "00 40 C1C2C3C4C5C6D1D2D3D4D5D6D7D8D9DADBDC7C0C1F", 13,
            "", "00 40 C1C2C3C4C5C6D1D2D3D4D5D6D7D8D9DADBDC7C0C1F" },
        { 19, "123456", "00 40 123456", 16, "", "00 40 123456" },
        { 22, "414243444546474849505152535455565758595A303132333435363738392D2E",
            "00 40 414243444546474849505152535455565758595A303132333435363738392D2E", 20, "",
            "00 40 414243444546474849505152535455565758595A303132333435363738392D2E" },
        // Damping 1.0 s.
        { 34, "3F800000", "00 40 3F800000", 15, "", "00 40 00 00 0C 42C80000 00000000 3F800000 00 5A 00" },
        // Range written in bar (0..2 bar) reads back in kPa, the PV unit.
        { 35, "07 40000000 00000000", "00 40 07 40000000 00000000", 15, "",
            "00 40 00 00 0C 43480000 00000000 3F000000 00 5A 00" },
        // PV unit bar: 25 kPa shows as 0.25.
        { 44, "07", "00 40 07", 1, "", "00 40 07 3E800000" },
        // Square root: 25 % of range gives 50 %, 12 mA.
        { 47, "01", "00 40 01", 2, "", "00 40 41400000 42480000" },
        { 134, "0200", "00 40 0200", 165, "", "00 40 02" },
        { 135, "EF00", "00 40 EF00", 15, "", "00 40 EF 00 0C 42C80000 00000000 3F000000 00 5A 00" },
        { 192, "0100", "00 00 0100", 15, "", "00 00 00 00 0C 42C80000 00000000 3F000000 01 5A 00" },
        { 193, "0C0484079825 E17C 00 000100", "00 40 0C0484079825E17C00000100", 0, "",
            "00 40 FE E1 7C 05 07 01 03 08 00 000100 05 02 00 01 00 00 5A 00 5A 01" },
        // OUT in m3 from 0 to 100: 25 % of range is 25.
        { 215, "2B 00000000 42C80000", "00 40 2B0000000042C80000", 214, "", "00 40 2B 41C80000 00000000 42C80000" },
        { 219, "40A00000", "00 40 40A00000", 218, "", "00 40 40A00000" },
        { 222, "40733333 41A40000", "00 40 4073333341A40000", 221, "", "00 40 00 40733333 41A40000" },
        { 224, "40666666 41A00000", "00 40 4066666641A00000", 223, "", "00 40 40666666 41A00000 0C C2C80000 447A0000" },
        { 227, "06 0123", "00 40 060123", 0, "",
            "00 40 FE 5A 7C 05 07 01 03 08 00 001234 05 02 00 01 00 01 23 00 5A 01" },
        // Polling address 5: multidrop, the loop current stays at 4 mA (status 0x08).
        { 6, "05", "00 48 05 00", 2, "", "00 48 40800000 41C80000" },
        // Fixed current 4 mA, then the D/A zero trim is accepted.
        { 40, "40800000", "00 08 40800000", 45, "40805A1D", "00 48 40805A1D" },
    };
    for (const auto& c : cases) {
        model = TransmitterModel {};
        SetUp();
        EXPECT_EQ(Send(c.write, c.data), Hex(c.reply)) << "write command " << int { c.write };
        EXPECT_EQ(Send(c.read, c.readData), Hex(c.readBack)) << "after write command " << int { c.write };
    }
}

TEST_F(ModelTest, BadValuesGetTheirResponseCodesAndChangeNothing)
{
    struct Case {
        const char* what;
        double pressure; // applied pressure, kPa
        std::uint8_t command;
        const char* data;
        std::uint8_t code;
    };
    const Case cases[] = {
        { "unknown command", 25, 99, "", 64 },
        { "too few data bytes", 25, 35, "0C42C8", 5 },
        { "range: lower above the sensor", 25, 35, "0C 43FA0000 44898000", 9 },
        { "range: lower below the sensor", 25, 35, "0C 43FA0000 C3480000", 10 },
        { "range: upper above the sensor", 25, 35, "0C 44898000 00000000", 11 },
        { "range: 100 bar is above 1000 kPa", 25, 35, "07 42C80000 00000000", 11 },
        { "range: upper below the sensor", 25, 35, "0C C3480000 00000000", 12 },
        { "range: both outside", 25, 35, "0C 44898000 C3480000", 13 },
        { "range: span below the minimum", 25, 35, "0C 40A00000 00000000", 14 },
        { "range: zero span", 25, 35, "0C 42C80000 42C80000", 29 },
        { "range: not a pressure unit", 25, 35, "FA 42C80000 00000000", 2 },
        { "apply 100%: process above the sensor", 1200, 36, "", 9 },
        { "apply 100%: process below the sensor", -150, 36, "", 10 },
        { "apply 100%: span too small", 5, 36, "", 14 },
        { "apply 100%: zero span", 0, 36, "", 29 },
        { "apply 0%: process above the sensor", 1200, 37, "", 9 },
        { "apply 0%: process below the sensor", -150, 37, "", 10 },
        { "zero: process far from zero", 200, 43, "", 9 },
        { "zero: process far below zero", -200, 43, "", 10 },
        { "damping negative", 25, 34, "BF800000", 4 },
        { "damping too long", 25, 34, "42720000", 3 },
        { "fixed current too large", 25, 40, "41B0147B", 3 },
        { "fixed current too small", 25, 40, "405F5C29", 4 },
        { "4 mA trim outside fixed mode", 25, 45, "40800000", 9 },
        { "20 mA trim outside fixed mode", 25, 46, "41A00000", 9 },
        { "polling address 64", 25, 6, "40", 2 },
        { "PV unit not a pressure unit", 25, 44, "00", 2 },
        { "transfer function 2", 25, 47, "02", 2 },
        { "burst command 4", 25, 108, "04", 2 },
        { "burst mode 2", 25, 109, "02", 2 },
        { "sensor trim value above the sensor", 25, 130, "0C 44898000", 3 },
        { "sensor trim far below the reading", 25, 131, "0C C2C80000", 9 },
        { "sensor trim far above the reading", 25, 130, "0C 43FA0000", 10 },
        { "display mode 4", 25, 134, "0400", 2 },
        { "alarm direction 2", 25, 135, "0200", 2 },
        { "software version without its access code", 25, 172, "7D13A2C45E08", 16 },
        { "protect code 2", 25, 192, "0200", 2 },
        { "long address without its access code", 25, 193, "0C0484079826 E17C 00 000100", 16 },
        { "converter read other than 01", 25, 213, "02", 2 },
        { "OUT unit not an OUT unit", 25, 215, "0C 00000000 42C80000", 2 },
        { "cutoff negative", 25, 219, "BF800000", 4 },
        { "alarm low below 3.5", 25, 222, "4059999A 41A80000", 4 },
        { "alarm high above 22", 25, 222, "40666666 41B40000", 3 },
        { "saturation low 3.59", 25, 224, "4065C28F 41A40000", 4 },
        { "manufacturer code without its 06", 25, 227, "05 0123", 2 },
    };
    for (const auto& c : cases) {
        model = TransmitterModel {};
        SetUp();
        model.SetPressure(c.pressure);
        const std::string before = Snapshot();
        const std::string reply = Send(c.command, c.data);
        EXPECT_EQ(Bytes(reply).at(0), c.code) << c.what;
        EXPECT_EQ(Bytes(reply).size(), 2u) << c.what << ": an error reply carries no data";
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
}

TEST_F(ModelTest, ValuesOnTheBoundsAreAccepted)
{
    EXPECT_EQ(Code(35, "0C 447A0000 C2C80000"), 0); // the sensor limits themselves
    EXPECT_EQ(Code(35, "0E 3F000000 BF7CAC08"), 0); // -100 kPa as shown in atm: -0.987
    EXPECT_EQ(Code(35, "0C 41200000 00000000"), 0); // exactly the minimum span
    EXPECT_EQ(Code(35, "0C 00000000 42C80000"), 0); // reversed range
    EXPECT_EQ(Code(40, "40600000"), 0); // 3.5 mA
    EXPECT_EQ(Code(40, "41B00000"), 0); // 22 mA
    EXPECT_EQ(Code(222, "40600000 41800000"), 0); // 3.5 and 16 mA
    EXPECT_EQ(Code(224, "40666666 41B00000"), 0); // 3.6 (as single precision) and 22 mA
}

TEST_F(ModelTest, WriteProtectionRefusesEveryWriteButTheProtectionItself)
{
    model.State().writeProtected = true;
    const std::string before = Snapshot();
    struct Case {
        std::uint8_t command;
        const char* data;
    };
    const Case writes[] = { { 6, "01" }, { 17, "000000000000000000000000000000000000000000000000" },
        { 18, "000000000000000000000000000000000000000000" }, { 19, "000001" },
        { 22, "2020202020202020202020202020202020202020202020202020202020202020" }, { 34, "3F800000" },
        { 35, "0C 42C80000 00000000" }, { 36, "" }, { 37, "" }, { 43, "" }, { 44, "07" }, { 45, "40800000" },
        { 46, "41A00000" }, { 47, "01" }, { 108, "02" }, { 109, "01" }, { 130, "0C 41C80000" }, { 131, "0C 41C80000" },
        { 134, "0100" }, { 135, "0100" }, { 193, "0C0484079825 E17C 00 000100" }, { 215, "2B 00000000 42C80000" },
        { 219, "40A00000" }, { 222, "40733333 41A40000" }, { 224, "40733333 41A40000" }, { 227, "06 0123" } };
    for (const auto& w : writes)
        EXPECT_EQ(Send(w.command, w.data), Hex("07 00")) << "command " << int { w.command };
    EXPECT_EQ(Snapshot(), before);

    // Fixed-current mode is a test, not a configuration change.
    EXPECT_EQ(Code(40, "40800000"), 0);
    EXPECT_EQ(Send(192, "0000"), Hex("00 08 0000"));
    EXPECT_EQ(Code(34, "3F800000"), 0);
}

TEST_F(ModelTest, AddressingManners)
{
    model.State().pollingAddress = 3;
    struct Case {
        const char* what;
        std::uint8_t delimiter;
        std::vector<std::uint8_t> address;
        bool answered;
    };
    const Case cases[] = {
        { "short, own polling address", 0x02, { 0x83 }, true },
        { "short, secondary master", 0x02, { 0x03 }, true },
        { "short, another polling address", 0x02, { 0x80 }, false },
        { "long, own address", 0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, true },
        { "long, top bits of the manufacturer ignored", 0x82, { 0xDA, 0x7C, 0x00, 0x12, 0x34 }, true },
        { "long, another device type", 0x82, { 0x9A, 0x7B, 0x00, 0x12, 0x34 }, false },
        { "long, another device identification", 0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x35 }, false },
        { "long, another manufacturer", 0x82, { 0x9B, 0x7C, 0x00, 0x12, 0x34 }, false },
        { "an ACK is no request", 0x86, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, false },
        { "expansion bytes", 0xA2, { 0x9A, 0x7C, 0x00, 0x12, 0x34, 0x00 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Frame(c.delimiter, c.address, 1, "").has_value(), c.answered) << c.what;
}

TEST_F(ModelTest, RepliesEchoTheMasterAndCarryTheBurstBit)
{
    EXPECT_EQ(HexBytes(*Frame(0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 1, "")),
        Hex("86 9A 7C 00 12 34 01 07 00 00 0C 41C80000 C5"));
    EXPECT_EQ(HexBytes(*Frame(0x82, { 0x1A, 0x7C, 0x00, 0x12, 0x34 }, 1, "")),
        Hex("86 1A 7C 00 12 34 01 07 00 00 0C 41C80000 45"));
    // Entering burst mode: the reply to command 109 already shows it.
    EXPECT_EQ(HexBytes(test::ParseReply(*Frame(0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 109, "01")).address),
        Hex("DA 7C 00 12 34"));
    EXPECT_EQ(HexBytes(test::ParseReply(*Frame(0x02, { 0x00 }, 0, "")).address), Hex("40"));
}

// Revision 7: three burst messages, each switched and set by its number; the bursting ones
// take turns, and the burst bit stays while any bursts. A request without the number is
// message 0's.
TEST_F(ModelTest, BurstMessagesByNumber)
{
    // Replies: response code, device status (0x40: configuration changed), the echo.
    EXPECT_EQ(Send(108, "03 02"), "00 40 03 02");
    EXPECT_EQ(Send(109, "01 02"), "00 40 01 02");
    EXPECT_EQ(Send(109, "01"), "00 40 01");
    std::vector<int> commands;
    for (int i = 0; i < 4; ++i)
        commands.push_back(test::ParseReply(model.BurstFrame(now)).command);
    EXPECT_EQ(commands, (std::vector<int> { 1, 3, 1, 3 }));

    // Ending message 0 alone leaves message 2 bursting.
    EXPECT_EQ(Send(109, "00"), "00 40 00");
    EXPECT_EQ(test::ParseReply(model.BurstFrame(now)).command, 3);
    const auto burstBit = [&] {
        return (test::ParseReply(*Frame(0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 1, "")).address[0] & 0x40) != 0;
    };
    EXPECT_TRUE(burstBit());
    EXPECT_EQ(Send(105, "02").substr(0, 38), "00 40 01 03 00 FA FA FA FA FA FA FA 02");
    EXPECT_EQ(Send(109, "00 02"), "00 40 00 02");
    EXPECT_FALSE(model.State().Bursting());
    EXPECT_FALSE(burstBit());

    // No message 3.
    for (const std::uint8_t command : { 105, 108, 109 })
        EXPECT_EQ(Code(command, command == 105 ? "03" : "01 03"), 9) << int { command };
}

TEST(ModelRevision, Revision5HasOneBurstMessage)
{
    TransmitterConfig config;
    config.universalRevision = 5;
    TransmitterModel model(config);
    auto code
        = [&](std::uint8_t command, std::vector<std::uint8_t> data) { return model.Execute(command, data, 0.0).code; };
    // A message number is no part of its requests: message 0 is switched whatever follows.
    EXPECT_EQ(code(109, { 1, 2 }), 0);
    EXPECT_TRUE(model.State().burstMode);
    EXPECT_EQ(model.Execute(105, std::vector<std::uint8_t> { 2 }, 0.0).data, (std::vector<std::uint8_t> { 1, 1 }));
    EXPECT_EQ(code(103, { 0, 0, 0, 0x3E, 0x80, 0, 0, 0x7D, 0 }), 64);
}

TEST_F(ModelTest, BadCheckByteIsIgnored)
{
    auto bytes = test::RequestBytes(0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 1, "");
    bytes.back() ^= 0x01;
    EXPECT_FALSE(model.Answer(test::ParseOne(bytes), now));
}

TEST_F(ModelTest, ChangedAddressesTakeEffectForTheNextRequest)
{
    // The reply to command 6 still goes out at the old address; then only the new one answers.
    EXPECT_EQ(HexBytes(*Frame(0x02, { 0x80 }, 6, "07")), Hex("06 80 06 04 00 48 07 00 CB"));
    EXPECT_FALSE(Frame(0x02, { 0x80 }, 0, ""));
    EXPECT_TRUE(Frame(0x02, { 0x87 }, 0, ""));

    EXPECT_EQ(Code(193, "0C0484079825 E17C 00 000100"), 0);
    EXPECT_FALSE(Frame(0x82, { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 0, ""));
    EXPECT_TRUE(Frame(0x82, { 0xA1, 0x7C, 0x00, 0x01, 0x00 }, 0, ""));
}

TEST_F(ModelTest, PressureFollowsTheDampingAndTheRange)
{
    auto pv = [&](double atMs) {
        now = atMs;
        return FloatFromBytesBE(Bytes(Send(1)).data() + 3);
    };
    EXPECT_FLOAT_EQ(pv(1000), 25.0f);
    model.SetPressure(125.0);
    // Damping 0.5 s: after one time constant 63.2 % of the step.
    EXPECT_NEAR(pv(1500), 25.0 + 100.0 * (1 - std::exp(-1.0)), 0.01);
    EXPECT_NEAR(pv(20000), 125.0, 1e-4);

    // Beyond the range the current saturates at 20.5 mA and says so in the status byte.
    EXPECT_EQ(Send(2), Hex("00 04 41A40000 42FA0000"));
    // Fixed-current mode holds the current whatever the pressure.
    EXPECT_EQ(Code(40, "41400000"), 0);
    EXPECT_EQ(Send(2), Hex("00 08 41400000 42FA0000"));
}

TEST_F(ModelTest, ProcessFollowsAWave)
{
    model.SetWave(50.0, 4.0); // 25 +- 50 kPa, period 4 s
    now = 1000.0; // a quarter period: the crest
    model.State().damping = 0.0f;
    EXPECT_FLOAT_EQ(FloatFromBytesBE(Bytes(Send(1)).data() + 3), 75.0f);
    now = 3000.0; // the trough
    EXPECT_FLOAT_EQ(FloatFromBytesBE(Bytes(Send(1)).data() + 3), -25.0f);
}

TEST_F(ModelTest, RangeAndZeroFollowTheAppliedPressure)
{
    model.State().damping = 0.0f;
    model.SetPressure(10.0);
    EXPECT_EQ(Code(37), 0); // lower value 10, upper pushed to 110
    model.SetPressure(60.0);
    EXPECT_EQ(Code(36), 0); // upper value 60
    EXPECT_EQ(Send(15), Hex("00 40 00 00 0C 42700000 41200000 00000000 00 5A 00"));

    // Pushing the upper value beyond the sensor is done, with the warning code 14, and counts
    // as a configuration change.
    model.SetPressure(980.0);
    const auto changes = model.State().configChangeCounter;
    EXPECT_EQ(Send(37), Hex("0E 40"));
    EXPECT_EQ(model.State().configChangeCounter, changes + 1);
    EXPECT_EQ(Send(15), Hex("00 40 00 00 0C 4480C000 44750000 00000000 00 5A 00"));

    // Zero: the pressure applied now reads 0.
    model.SetPressure(3.0);
    EXPECT_EQ(Code(43), 0);
    EXPECT_EQ(Send(1), Hex("00 44 0C 00000000")); // far below the range: saturated
}

TEST_F(ModelTest, SensorTrimCorrectsTheReadingThroughTwoPoints)
{
    model.State().damping = 0.0f;
    // At an applied 2 kPa the reference says 0; at 98 kPa it says 100.
    model.SetPressure(2.0);
    EXPECT_EQ(Send(131, "0C 00000000"), Hex("00 40 0C 00000000"));
    model.SetPressure(98.0);
    EXPECT_EQ(Code(130, "0C 42C80000"), 0);
    EXPECT_EQ(Send(128), Hex("00 40 00000000000000000000000000 0C 42C80000 00000000"));
    model.SetPressure(50.0);
    EXPECT_EQ(Send(1), Hex("00 40 0C 42480000")); // (50 - 2) * 100 / 96 = 50
}

} // namespace
} // namespace lw
