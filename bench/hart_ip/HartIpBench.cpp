// The monitoring cycle (command 1, then command 2) over HART-IP to hart-sim --hart-ip on the
// loopback, in real time, through the link and the HART-IP port as the tool runs them. Prints
// cycles per second and the CPU this process used per second of wall time; with hart-sim's
// line time the cycle is bound by the instrument, not by the tool.
//   hart_ip_bench [cycles] [udp|tcp] [extra hart-sim options...]
#include "CpuTime.h"
#include "HartIpPort.h"
#include "HartIpSocketChannel.h"
#include "HartSimProcess.h"
#include "Link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class QuietEvents : public lw::LinkEvents {
public:
    void Log(const std::string&) override { }
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }
    void DeviceStatusReceived(std::uint8_t) override { }
};

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool tcp = argc > 2 && std::string(argv[2]) == "tcp";
    std::vector<std::string> simArgs { "--hart-ip", "0" };
    for (int i = 3; i < argc; ++i)
        simArgs.emplace_back(argv[i]);
    lw::test::HartSimProcess sim(HART_SIM_PATH, simArgs);
    const int port = sim.WaitForHartIpPort();
    if (port == 0) {
        std::fprintf(stderr, "hart_ip_bench: hart-sim did not start\n");
        return 1;
    }

    lw::SteadyClock clock;
    QuietEvents events;
    lw::ConnectionState state;
    state.PrimaryMaster = true;
    lw::Link link(clock, events, state);
    lw::HartIpPort hartIp(std::make_unique<lw::HartIpSocketChannel>(), clock, lw::HartIpPort::Keeping::OwnThread);
    const std::string name = std::string(tcp ? "hart-ip+tcp" : "hart-ip") + "://127.0.0.1:" + std::to_string(port);
    if (!hartIp.Open(name, lw::PortOptions {})) {
        std::fprintf(stderr, "hart_ip_bench: %s\n", hartIp.OpenError().c_str());
        return 1;
    }
    link.AttachPort(&hartIp);
    link.SetMasterTimers();
    link.SetGapTime(18);
    state.Connected = true;
    link.SetShortFrames();
    link.BuildRequest(0, 0, "");
    if (link.RunTransaction(255) != 0) {
        std::fprintf(stderr, "hart_ip_bench: no answer to command 0\n");
        return 1;
    }
    link.TakeLongAddress();
    link.SetLongFrames();

    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    int ok = 0;
    for (int i = 0; i < cycles; ++i)
        for (const int command : { 1, 2 }) {
            link.BuildRequest(command, 0, "");
            ok += link.RunTransaction(255) == 0 ? 1 : 0;
        }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    hartIp.Close();

    std::printf("transport=%s cycles=%d replies=%d/%d attempts=%llu\n", tcp ? "tcp" : "udp", cycles, ok, 2 * cycles,
        static_cast<unsigned long long>(link.TransactionStats().attempts));
    std::printf("cycles_per_second=%.2f\n", cycles / wall);
    std::printf("cpu_fraction=%.4f\n", cpu / wall);
    return ok == 2 * cycles ? 0 : 1;
}
