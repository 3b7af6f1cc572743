// A HART-IP port from the program's factory against hart-sim on the loopback, in real time:
// between transactions its own keeper keeps the session alive, and Close ends the session.
// Outcomes are asserted, never the times of the keep-alives.
#include "HartIpMessage.h"
#include "HartIpPort.h"
#include "HartSimProcess.h"
#include "Link.h"
#include "LinkTestSupport.h"
#include "PortFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace lw {
namespace {

class HartIpKeeperTest : public testing::TestWithParam<const char*> { };

int Count(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&part](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST_P(HartIpKeeperTest, TheSessionLivesThroughIdleTimeAndCloseEndsIt)
{
    test::HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--trace" });
    const int ipPort = sim.WaitForHartIpPort();
    ASSERT_NE(ipPort, 0);
    const std::string name = std::string(GetParam()) + "127.0.0.1:" + std::to_string(ipPort);

    SteadyClock clock;
    const auto port = MakePortFor(name, clock);
    auto* hartIp = dynamic_cast<HartIpPort*>(port.get());
    ASSERT_NE(hartIp, nullptr);
    // The server drops a session silent for two seconds; keep-alives are due every second.
    hartIp->SetInactivityMs(2000);
    // The sinks are called under the port's lock, from this thread or from the keeper's; they
    // are read here only after Close, which has stopped the keeper.
    std::vector<std::string> logged;
    int keepAlives = 0;
    PortOptions options;
    options.log = [&logged](const std::string& line) { logged.push_back(line); };
    options.sessionMessages = [&keepAlives](std::span<const std::uint8_t> bytes) {
        hartip::Message m;
        if (hartip::ReadDatagram(bytes, m) && m.header.id == hartip::MessageId::KeepAlive
            && m.header.type == hartip::MessageType::Request)
            ++keepAlives;
    };
    ASSERT_TRUE(port->Open(name, options)) << port->OpenError();

    test::RecordingEvents events;
    ConnectionState state;
    state.PrimaryMaster = true;
    state.Connected = true;
    Link link(clock, events, state);
    link.SetMasterTimers();
    link.AttachPort(port.get());
    const auto identify = [&link] {
        link.SetShortFrames();
        link.BuildRequest(0, 0, "");
        return link.RunTransaction(255);
    };
    ASSERT_EQ(identify(), 0);
    // Nobody calls the port for more than two of the server's timers.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(identify(), 0);
    // Transactions back to back, the keeper waking between them for the keep-alives' answers.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(identify(), 0) << i;
    port->Close();

    EXPECT_EQ(Count(logged, "HART-IP session open"), 1) << "the first session served throughout";
    EXPECT_EQ(Count(logged, "session lost"), 0);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "HART-IP session closed");
    EXPECT_GE(keepAlives, 2);
    EXPECT_EQ(Count(events.lines, "***"), 0);

    // The server saw one session, closed by the client rather than expired.
    std::vector<std::string> server;
    for (int tries = 0; tries < 500 && Count(server, "dropped") == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream out(sim.RuntimeDir() + "/hart-sim.txt");
        server.clear();
        for (std::string line; std::getline(out, line);)
            server.push_back(line);
    }
    EXPECT_EQ(Count(server, "session 1: open"), 1);
    EXPECT_EQ(Count(server, "session 2: open"), 0);
    EXPECT_EQ(Count(server, "session 1: dropped, closed"), 1);
    EXPECT_EQ(Count(server, "inactivity timer expired"), 0);
}

INSTANTIATE_TEST_SUITE_P(UdpAndTcp, HartIpKeeperTest, testing::Values("hart-ip://", "hart-ip+tcp://"),
    [](const testing::TestParamInfo<const char*>& param) { return param.index == 0 ? "Udp" : "Tcp"; });

} // namespace
} // namespace lw
