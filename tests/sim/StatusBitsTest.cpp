#include "SimTestSupport.h"
#include "TransmitterLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lw {
namespace {

// The instrument's line, spoken to by the primary master with long frames.
class StatusBitsTest : public ::testing::Test {
protected:
    // Response code, device status and data of the reply, or nothing when it stays silent.
    std::optional<std::vector<std::uint8_t>> Ask(std::uint8_t command, const char* data = "", bool primary = true)
    {
        auto address = line.Model().LongAddress();
        if (primary)
            address[0] |= 0x80;
        std::vector<Transmission> sent;
        for (const std::uint8_t byte : test::RequestBytes(0x82, { address.begin(), address.end() }, command, data)) {
            now += LineTiming::kCharMs;
            for (auto& t : line.Receive(byte, now))
                sent.push_back(std::move(t));
        }
        now += 2000.0;
        for (const Transmission& t : sent)
            for (const HartFrame& frame : ParseFrames(t.bytes))
                if (frame.FrameKind() == HartFrame::Kind::Ack && frame.command == command && frame.checkOk)
                    return frame.data;
        return std::nullopt;
    }
    // The device status byte of the reply to command 1.
    int Status(std::uint8_t command = 1, const char* data = "")
    {
        const auto reply = Ask(command, data);
        return reply ? reply->at(1) : -1;
    }
    // Both masters have had their cold-start reply.
    void PastColdStart()
    {
        Ask(0, "", true);
        Ask(0, "", false);
    }

    TransmitterLine line;
    double now = 1000.0;
};

TEST_F(StatusBitsTest, ColdStartOnTheFirstReplyToEachMaster)
{
    EXPECT_EQ(Ask(1, "", true)->at(1), 0x20);
    EXPECT_EQ(Ask(1, "", true)->at(1), 0x00);
    EXPECT_EQ(Ask(1, "", false)->at(1), 0x20) << "the other master has not heard it yet";
    EXPECT_EQ(Ask(1, "", false)->at(1), 0x00);
}

// What the transmitter does sets its bits, and undoing it clears them.
TEST_F(StatusBitsTest, BitsFollowTheTransmittersState)
{
    PastColdStart();
    EXPECT_EQ(Status(), 0x00);

    // Fixed-current mode: loop current fixed until it is left.
    EXPECT_EQ(Status(40, "41400000"), 0x08); // 12 mA
    EXPECT_EQ(Status(), 0x08);
    EXPECT_EQ(Status(40, "00000000"), 0x00);

    // Beyond the upper range value the output clips: saturated. Beyond the sensor limit
    // (1000 kPa) the primary variable is out of limits too.
    line.Model().SetPressure(150.0);
    now += 20000.0; // past the damping
    EXPECT_EQ(Status(), 0x04);
    line.Model().SetPressure(1200.0);
    now += 20000.0;
    EXPECT_EQ(Status(), 0x05);
    line.Model().SetPressure(25.0);
    now += 20000.0;
    EXPECT_EQ(Status(), 0x00);
}

TEST_F(StatusBitsTest, ConfigurationChangedHoldsUntilCommand38)
{
    PastColdStart();
    const auto counter = [&] {
        const auto reply = Ask(0);
        return (reply->at(16) << 8) | reply->at(17);
    };
    const int before = counter();
    EXPECT_EQ(Status(34, "3F800000"), 0x40); // damping 1 s
    EXPECT_EQ(Status(), 0x40);
    EXPECT_EQ(Status(15), 0x40) << "reads leave it set";
    const auto reset = Ask(38);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->at(0), 0x00);
    EXPECT_EQ(reset->at(1), 0x00) << "the reply to 38 already has it cleared";
    EXPECT_EQ((reset->at(2) << 8) | reset->at(3), before + 1) << "38 answers with the change counter";
    EXPECT_EQ(Status(), 0x00);
    EXPECT_EQ(counter(), before + 1) << "38 is not itself a change";

    // A refused write changes nothing.
    EXPECT_EQ(Ask(34, "42C80000")->at(0), 3); // 100 s: too large
    EXPECT_EQ(Status(), 0x00);
}

TEST_F(StatusBitsTest, MoreStatusAvailableWhileAFaultIsInjected)
{
    PastColdStart();
    line.InjectFault(FaultKind::LateReply, 2);
    const auto additional = Ask(48);
    ASSERT_TRUE(additional) << "a late reply still arrives";
    EXPECT_EQ(additional->at(1), 0x10);
    ASSERT_EQ(additional->size(), 2u + 9u);
    EXPECT_EQ(additional->at(2), 0x01) << "the first device-specific byte names the line fault";
    EXPECT_EQ(Status(), 0x10) << "the last faulty reply";
    EXPECT_EQ(Status(), 0x00) << "the fault is over";
    EXPECT_EQ(Ask(48)->at(2), 0x00);

    line.InjectFaultEvery(1000);
    EXPECT_EQ(Status(), 0x10);
    line.InjectFaultEvery(0);
    EXPECT_EQ(Status(), 0x00);
    line.InjectFault(FaultKind::Silence, 1);
    EXPECT_FALSE(Ask(1));
    EXPECT_EQ(Status(), 0x00);
}

} // namespace
} // namespace lw
