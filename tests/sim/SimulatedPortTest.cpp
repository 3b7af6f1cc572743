/*
 * Tests of SimulatedPort driven by a VirtualClock that starts at 1000 ms. Request writes a
 * long-frame request and returns its wire end. Listen reads bytes, stamping each with the clock
 * time at which it is read. Frames groups those stamped bytes into whole frames with their first
 * and last times. Together they check turnaround and character timing, fault injection, fault
 * rotation and burst mode, all by exact arithmetic on kChar and fixed delays.
 */
#include "SimulatedPort.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace lw {
namespace {

// One character's time on the wire. Every expected time below is a sum of these and fixed delays.
constexpr double kChar = VirtualPort::kCharMs;

struct Arrival {
    double atMs;
    std::uint8_t byte;
};

// A frame as the master sees it arrive: from its first byte (preambles included).
struct Seen {
    HartFrame frame;
    double firstByteMs = 0;
    double lastByteMs = 0;
};

class SimulatedPortTest : public ::testing::Test {
protected:
    void Open(const TransmitterConfig& config = {})
    {
        port = std::make_unique<SimulatedPort>(clock, config);
        ASSERT_TRUE(port->Open("SIM"));
    }

    // Writes a primary master's long request to the default transmitter; returns its wire end.
    double Request(std::uint8_t command, const char* data = "", bool primary = true)
    {
        // The primary-master flag is the top bit of the first address byte, so 0x1A becomes 0x9A,
        // as the address check further down expects.
        auto address = port->Model().LongAddress();
        if (primary)
            address[0] |= 0x80;
        const auto bytes = test::RequestBytes(0x82, { address.begin(), address.end() }, command, data);
        EXPECT_EQ(port->Write(bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
        // The simulated moment the request's last byte left the wire. Reply times are measured
        // from here.
        return port->Writes().back().wireEndMs;
    }

    // Everything that arrives until untilMs (or until a frame completes when stopAtFrame).
    std::vector<Arrival> Listen(double untilMs, bool stopAtFrame = false)
    {
        std::vector<Arrival> arrivals;
        FrameParser parser;
        // Keeps waiting while time remains and the port reports data within the rest of the span,
        // then drains every byte that is ready.
        while (clock.NowMs() < untilMs && port->WaitReadable(untilMs - clock.NowMs())) {
            std::uint8_t b = 0;
            while (port->ReadByte(b)) {
                arrivals.push_back({ clock.NowMs(), b });
                // With stopAtFrame, bytes after the first completed frame stay unread for the next
                // Listen.
                if (parser.Feed(b) && stopAtFrame)
                    return arrivals;
            }
        }
        return arrivals;
    }

    static std::vector<Seen> Frames(const std::vector<Arrival>& arrivals)
    {
        std::vector<Seen> seen;
        FrameParser parser;
        // first holds the time of the first byte of each frame, preambles and any leading noise
        // included, and is reset once a frame completes. Bytes after the last whole frame are left
        // out.
        std::optional<double> first;
        for (const auto& a : arrivals) {
            if (!first)
                first = a.atMs;
            if (auto f = parser.Feed(a.byte)) {
                seen.push_back({ std::move(*f), *first, a.atMs });
                first.reset();
            }
        }
        return seen;
    }

    // The clock starts at 1000 ms, so the first request ends at 1000 + 14 * kChar.
    VirtualClock clock { 1000.0 };
    std::unique_ptr<SimulatedPort> port;
};

TEST_F(SimulatedPortTest, ReplyFollowsTheTurnaroundAtLineSpeed)
{
    Open();
    const double end = Request(1);
    // 14 characters: 5 preambles, then a delimiter, 5 address bytes, the command, the byte count
    // and the check byte, with no data.
    EXPECT_DOUBLE_EQ(end, 1000.0 + 14 * kChar);

    const auto arrivals = Listen(end + 1000.0);
    ASSERT_EQ(arrivals.size(), 21u); // 5 preambles + 16 frame bytes
    // The first byte is stamped one character after the 20 ms turnaround, because a byte counts as
    // arrived only once its character time has passed.
    EXPECT_DOUBLE_EQ(arrivals.front().atMs, end + 20.0 + kChar);
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_NEAR(arrivals[i].atMs - arrivals[i - 1].atMs, kChar, 1e-9);
    const auto frames = Frames(arrivals);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame.preambles, 5);
    EXPECT_EQ(frames[0].frame.command, 1);
    EXPECT_TRUE(frames[0].frame.checkOk);

    const auto requests = port->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 1);
    EXPECT_TRUE(requests[0].longFrame);
    EXPECT_TRUE(requests[0].primaryMaster);
    EXPECT_EQ(requests[0].preambles, 5);
    EXPECT_TRUE(requests[0].checkOk);
    EXPECT_EQ(HexBytes(requests[0].address), test::Hex("9A 7C 00 12 34"));

    port->SetTurnaroundMs(50.0);
    // A request without the primary flag. The reply's master bit follows it, as the check below
    // shows.
    const double end2 = Request(2, "", false);
    const auto second = Listen(end2 + 1000.0);
    ASSERT_FALSE(second.empty());
    EXPECT_DOUBLE_EQ(second.front().atMs, end2 + 50.0 + kChar);
    EXPECT_FALSE(Frames(second).at(0).frame.PrimaryMaster());
    EXPECT_EQ(port->Commands(), (std::vector<int> { 1, 2 }));
}

TEST_F(SimulatedPortTest, FaultsSpoilTheNextReplies)
{
    struct Case {
        FaultKind kind;
        std::function<void(double requestEnd, const std::vector<Arrival>&)> check;
    };
    const Case cases[] = {
        { FaultKind::Silence, [](double, const std::vector<Arrival>& a) { EXPECT_TRUE(a.empty()); } },
        { FaultKind::BadCheckByte,
            [](double, const std::vector<Arrival>& a) {
                const auto f = Frames(a);
                ASSERT_EQ(f.size(), 1u);
                EXPECT_FALSE(f[0].frame.checkOk);
            } },
        { FaultKind::LateReply,
            [](double end, const std::vector<Arrival>& a) {
                ASSERT_FALSE(a.empty());
                // A late reply starts after 400 ms instead of the 20 ms turnaround, but it is
                // otherwise intact.
                EXPECT_DOUBLE_EQ(a.front().atMs, end + 400.0 + kChar);
                EXPECT_TRUE(Frames(a).at(0).frame.checkOk);
            } },
        { FaultKind::Noise,
            [](double, const std::vector<Arrival>& a) {
                // Noise puts at least six non-preamble bytes ahead of the reply, yet a valid frame
                // still follows.
                ASSERT_GE(a.size(), 6u);
                for (std::size_t i = 0; i < 6; ++i)
                    EXPECT_NE(a[i].byte, 0xFF);
                const auto f = Frames(a);
                ASSERT_EQ(f.size(), 1u);
                EXPECT_TRUE(f[0].frame.checkOk);
            } },
        { FaultKind::OtherMasterReply,
            [](double, const std::vector<Arrival>& a) {
                const auto f = Frames(a);
                ASSERT_EQ(f.size(), 1u);
                EXPECT_EQ(f[0].frame.FrameKind(), HartFrame::Kind::Ack);
                EXPECT_FALSE(f[0].frame.PrimaryMaster());
                EXPECT_TRUE(f[0].frame.checkOk);
            } },
        { FaultKind::OtherMasterRequest,
            [](double, const std::vector<Arrival>& a) {
                const auto f = Frames(a);
                ASSERT_EQ(f.size(), 2u);
                EXPECT_EQ(f[0].frame.FrameKind(), HartFrame::Kind::Stx);
                EXPECT_FALSE(f[0].frame.PrimaryMaster());
                EXPECT_EQ(f[1].frame.FrameKind(), HartFrame::Kind::Ack);
                EXPECT_FALSE(f[1].frame.PrimaryMaster());
                // The other master's request and the reply to it are separated by the usual 20 ms
                // turnaround plus one character.
                EXPECT_NEAR(f[1].firstByteMs - f[0].lastByteMs, 20.0 + kChar, 1e-9);
            } },
        { FaultKind::GapCut,
            [](double, const std::vector<Arrival>& a) {
                ASSERT_EQ(a.size(), 21u);
                int gaps = 0;
                for (std::size_t i = 1; i < a.size(); ++i)
                    if (a[i].atMs - a[i - 1].atMs > kChar + 1e-9) {
                        ++gaps;
                        // A cut splits the 21 bytes with exactly one 100 ms pause.
                        EXPECT_NEAR(a[i].atMs - a[i - 1].atMs, 100.0 + kChar, 1e-9);
                    }
                EXPECT_EQ(gaps, 1);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Open();
        // The fault spoils the next two replies. The third request below checks that normal timing
        // and framing return.
        port->InjectFault(c.kind, 2);
        for (int i = 0; i < 2; ++i) {
            const double end = Request(1);
            c.check(end, Listen(end + 1000.0));
        }
        // The third reply is clean again.
        const double end = Request(1);
        const auto clean = Listen(end + 1000.0);
        ASSERT_FALSE(clean.empty());
        EXPECT_DOUBLE_EQ(clean.front().atMs, end + 20.0 + kChar);
        const auto frames = Frames(clean);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_TRUE(frames[0].frame.checkOk);
        EXPECT_TRUE(frames[0].frame.PrimaryMaster());
    }
}

// Faults now and then, for long runs: every third reply is spoiled, the kinds in turn.
TEST_F(SimulatedPortTest, FaultEveryNthReplyTakesTheKindsInTurn)
{
    Open();
    // As hart-sim sets up its line when only --fault-every is given.
    port->Line().InjectFault(FaultKind::None, -1);
    port->Line().InjectFaultEvery(3);
    std::vector<bool> clean;
    for (int i = 0; i < 6; ++i) {
        const double end = Request(1);
        const auto frames = Frames(Listen(end + 1000.0));
        // A reply counts as clean only if it is one frame with a good check byte and the primary
        // bit, and it starts no later than turnaround plus one character.
        clean.push_back(frames.size() == 1 && frames[0].frame.checkOk && frames[0].frame.PrimaryMaster()
            && frames[0].firstByteMs <= end + 20.0 + kChar);
        if (i == 2) {
            EXPECT_TRUE(frames.empty()) << "silence first";
        }
        if (i == 5) {
            EXPECT_TRUE(frames.size() == 1 && !frames[0].frame.checkOk) << "then a bad check byte";
        }
    }
    EXPECT_EQ(clean, (std::vector<bool> { true, true, false, true, true, false }));
}

TEST_F(SimulatedPortTest, BurstFramesAlternateMastersAndLeaveRoomForRequests)
{
    TransmitterConfig config;
    config.burstMode = true;
    config.burstCommand = 2;
    Open(config);
    // A command 2 burst frame takes 24 characters, and successive bursts start 75 ms apart beyond
    // that.
    const double frameMs = (5 + 19) * kChar; // preambles + command 2 burst frame

    auto frames = Frames(Listen(clock.NowMs() + 1500.0));
    ASSERT_GE(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i].frame;
        EXPECT_EQ(f.delimiter, 0x81);
        EXPECT_EQ(f.command, 2);
        EXPECT_TRUE(f.BurstBit());
        EXPECT_TRUE(f.checkOk);
        EXPECT_EQ(HexBytes(f.data), test::Hex("00 00 41000000 41C80000"));
        // Burst frames alternate the master bit, starting with the primary master.
        EXPECT_EQ(f.PrimaryMaster(), i % 2 == 0);
        if (i > 0) {
            EXPECT_NEAR(frames[i].firstByteMs - frames[i - 1].firstByteMs, frameMs + 75.0, 1e-9);
        }
    }

    // As soon as a burst frame ends the master may talk; the next burst waits for the reply.
    Listen(clock.NowMs() + 1000.0, true);
    const double end = Request(1);
    frames = Frames(Listen(end + 600.0));
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame.delimiter, 0x86);
    EXPECT_TRUE(frames[0].frame.BurstBit());
    EXPECT_DOUBLE_EQ(frames[0].firstByteMs, end + 20.0 + kChar);
    EXPECT_EQ(frames[1].frame.delimiter, 0x81);
    // Subtracting kChar turns the first arrival stamp back into the moment that byte started. The
    // next burst starts 75 ms after the reply's last byte.
    EXPECT_NEAR(frames[1].firstByteMs - kChar, frames[0].lastByteMs + 75.0, 1e-9);
}

TEST_F(SimulatedPortTest, BurstModeFollowsCommand109)
{
    Open();
    // Burst mode is off by default, so the line stays quiet with no request.
    EXPECT_TRUE(Listen(clock.NowMs() + 1000.0).empty());

    // Data 01 switches burst on: an acknowledgement with the burst bit comes first, then command 1
    // burst frames.
    double end = Request(109, "01");
    auto frames = Frames(Listen(end + 1000.0));
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame.delimiter, 0x86);
    EXPECT_TRUE(frames[0].frame.BurstBit());
    EXPECT_EQ(frames[1].frame.delimiter, 0x81);
    EXPECT_EQ(frames[1].frame.command, 1);

    Listen(clock.NowMs() + 1000.0, true);
    // Data 00 switches burst off: only the reply arrives, without the burst bit.
    end = Request(109, "00");
    frames = Frames(Listen(end + 2000.0));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].frame.BurstBit());
}

} // namespace
} // namespace lw
