#include "ForeignPty.h"
#include "HartSimOptions.h"
#include "HartSimProcess.h"
#include "PortNames.h"
#include "PosixSerialPort.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int OpenRaw(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    termios tio {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

struct Received {
    std::vector<std::uint8_t> bytes;
    std::vector<double> atMs; // since the request was written
};

// Writes a request and collects the bytes of the reply until it completes or waitMs pass.
Received Exchange(int fd, const std::vector<std::uint8_t>& request, double waitMs = 2000.0)
{
    Received r;
    const auto t0 = Clock::now();
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    FrameParser parser;
    while (MsSince(t0) < waitMs) {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        std::uint8_t buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        const double at = MsSince(t0);
        for (ssize_t i = 0; i < n; ++i) {
            r.bytes.push_back(buffer[i]);
            r.atMs.push_back(at);
            if (parser.Feed(buffer[i]))
                return r;
        }
    }
    return r;
}

TEST(HartSim, AnswersOnItsPtyInRealTimeAndCleansUp)
{
    test::HartSimProcess sim(HART_SIM_PATH, { "--address", "2" });
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(sim.WaitForLink());

    const auto request = test::RequestBytes(0x02, { 0x82 }, 0, "");
    int fd = OpenRaw(sim.LinkPath());
    ASSERT_GE(fd, 0);
    const Received first = Exchange(fd, request);
    const auto frames = ParseFrames(first.bytes);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].delimiter, 0x06);
    EXPECT_EQ(HexBytes(frames[0].address), test::Hex("82"));
    EXPECT_TRUE(frames[0].checkOk);
    ASSERT_GE(frames[0].data.size(), 14u);
    EXPECT_EQ(frames[0].data[3], 0x5A);
    EXPECT_EQ(frames[0].data[4], 0x7C);

    // Request at line speed (10 characters) and the turnaround before the first byte; the
    // reply comes in one piece, so no late wake-up of the simulator can open a gap inside it.
    EXPECT_GT(first.atMs.front(), 10 * 9.1667 + 20.0 - 5.0);
    EXPECT_LT(first.atMs.back() - first.atMs.front(), 9.1667);

    // The tool closing and reopening the port does not stop it.
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fd = OpenRaw(sim.LinkPath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ParseFrames(Exchange(fd, request).bytes).size(), 1u);
    ::close(fd);

    EXPECT_EQ(sim.Terminate(), 0);
    struct stat st { };
    EXPECT_NE(::lstat(sim.LinkPath().c_str(), &st), 0) << "the link is left behind";
}

// A flood of 20,000 bytes (three minutes at line speed) overruns the instrument's receive
// buffer instead of queueing: a master repeating its request after each silent second is
// answered within a few attempts, not after the flood has been replayed.
TEST(HartSim, FloodIsDroppedBeyondTheReceiveBuffer)
{
    test::HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    const int fd = OpenRaw(sim.LinkPath());
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> flood(20000, 0x00);
    std::size_t written = 0;
    while (written < flood.size()) {
        const ssize_t n = ::write(fd, flood.data() + written, flood.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        pollfd pfd { fd, POLLOUT, 0 };
        ASSERT_GT(::poll(&pfd, 1, 5000), 0) << "the simulator stopped reading";
    }
    std::vector<HartFrame> frames;
    for (int attempt = 0; attempt < 10 && frames.empty(); ++attempt)
        frames = ParseFrames(Exchange(fd, test::RequestBytes(0x02, { 0x80 }, 0, ""), 1000.0).bytes);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].checkOk);
    ::close(fd);
    EXPECT_EQ(sim.Terminate(), 0);
}

// Each way hart-sim is asked to stop removes its link and the lock file beside it: nothing is
// left that a tool could take for a running simulator.
TEST(HartSim, EveryStopSignalRemovesTheLinkAndItsLock)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE }) {
        SCOPED_TRACE(::strsignal(signal));
        test::HartSimProcess sim(HART_SIM_PATH, {});
        ASSERT_TRUE(sim.WaitForLink());
        EXPECT_EQ(CheckSimulatorLink(sim.LinkPath()), SimulatorLink::Live);
        EXPECT_EQ(sim.Terminate(signal), 0);
        EXPECT_TRUE(fs::is_empty(sim.RuntimeDir() + "/loopwise"));
    }
}

// Another hart-sim publishing in the runtime folder of a first one; stopped when this goes.
class NeighbourSim {
public:
    explicit NeighbourSim(const std::string& runtimeDir)
    {
        std::vector<std::string> env { "XDG_RUNTIME_DIR=" + runtimeDir };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = HART_SIM_PATH;
        char* argv[] = { program.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~NeighbourSim()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    NeighbourSim(const NeighbourSim&) = delete;
    NeighbourSim& operator=(const NeighbourSim&) = delete;

private:
    pid_t pid_ = -1;
};

bool WaitFor(const std::function<bool()>& done)
{
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::string LinkTarget(const std::string& link)
{
    std::error_code ec;
    return fs::read_symlink(link, ec).string();
}

// A hart-sim killed outright leaves its link behind, and the kernel hands its pty number to the
// next program that asks for one. Nothing opens that program's terminal through the link; the
// next hart-sim takes the name over and leaves the link of one still running alone.
TEST(HartSim, LinkOfAKilledSimulatorIsRefusedAndTakenOverAtStart)
{
    test::HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    const std::string neighbourLink = sim.RuntimeDir() + "/loopwise/ttySIM1";
    const NeighbourSim neighbour(sim.RuntimeDir());
    ASSERT_TRUE(WaitFor([&] { return CheckSimulatorLink(neighbourLink) == SimulatorLink::Live; }));
    const std::string neighbourPty = LinkTarget(neighbourLink);

    sim.Kill();
    const test::ForeignPty foreign;
    test::HandLinkOn(sim.LinkPath(), foreign.Path());
    ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);
    EXPECT_EQ(SimulatorLinks(), std::vector<std::string> { neighbourLink });
    PosixSerialPort port;
    EXPECT_FALSE(port.Open(sim.LinkPath()));
    EXPECT_EQ(port.OpenError(), "simulator link left by a hart-sim that is no longer running");

    ASSERT_TRUE(sim.Restart());
    ASSERT_TRUE(WaitFor([&] { return CheckSimulatorLink(sim.LinkPath()) == SimulatorLink::Live; }));
    EXPECT_NE(LinkTarget(sim.LinkPath()), foreign.Path());
    EXPECT_EQ(LinkTarget(neighbourLink), neighbourPty) << "the running neighbour keeps its link";
    auto links = SimulatorLinks();
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string> { sim.LinkPath(), neighbourLink }));
    ::unsetenv("XDG_RUNTIME_DIR");

    ASSERT_TRUE(port.Open(sim.LinkPath())) << port.OpenError();
    port.Close();
    const int fd = OpenRaw(sim.LinkPath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ParseFrames(Exchange(fd, test::RequestBytes(0x02, { 0x80 }, 0, "")).bytes).size(), 1u);
    ::close(fd);
    EXPECT_TRUE(foreign.Untouched());
}

TEST(HartSimOptions, ParsesTheCommandLine)
{
    std::string error;
    const std::vector<std::string> args { "--address", "12", "--revision", "5", "--manufacturer", "0x26",
        "--device-type", "123", "--device-id", "256", "--burst", "--fault", "late:3", "--pressure", "-12.5", "--wave",
        "5,30", "--turnaround", "35", "--trace", "--fault-every", "40" };
    const auto o = ParseHartSimOptions(args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->config.pollingAddress, 12);
    EXPECT_EQ(o->config.universalRevision, 5);
    EXPECT_EQ(o->config.manufacturerId, 0x26);
    EXPECT_EQ(o->config.deviceType, 123);
    EXPECT_EQ(o->config.deviceId, 256u);
    EXPECT_TRUE(o->config.burstMode);
    EXPECT_EQ(o->fault, FaultKind::LateReply);
    EXPECT_EQ(o->faultCount, 3);
    EXPECT_EQ(o->faultEvery, 40);
    EXPECT_DOUBLE_EQ(o->config.pressure, -12.5);
    EXPECT_DOUBLE_EQ(o->config.waveAmplitude, 5.0);
    EXPECT_DOUBLE_EQ(o->config.wavePeriodS, 30.0);
    EXPECT_DOUBLE_EQ(o->turnaroundMs, 35.0);
    EXPECT_TRUE(o->trace);
    EXPECT_FALSE(o->help);

    // A repeated option keeps its last value; "--name=value" is the same as "--name value".
    const std::vector<std::string> repeated { "--address=3", "--address", "4", "--fault", "late:3", "--fault",
        "noise" };
    const auto r = ParseHartSimOptions(repeated, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->config.pollingAddress, 4);
    EXPECT_EQ(r->fault, FaultKind::Noise);
    EXPECT_EQ(r->faultCount, -1);

    const std::vector<std::string> help { "--address", "9", "-h" };
    const auto h = ParseHartSimOptions(help, error);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->help);
    const std::string usage = HartSimUsage();
    for (const char* option :
        { "--address", "--revision", "--manufacturer", "--device-type", "--device-id", "--burst", "--fault KIND[:N]",
            "--fault-every", "--instruments A,B,...", "--pressure", "--wave", "--turnaround", "--trace", "--version" })
        EXPECT_NE(usage.find(option), std::string::npos) << option;

    // Several instruments on the line: each at its address with a device ID and tag of its own.
    const std::vector<std::string> multidrop { "--instruments", "0,5,63", "--device-id", "0x100", "--fault", "late" };
    const auto m = ParseHartSimOptions(multidrop, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->instruments, (std::vector<int> { 0, 5, 63 }));
    const auto instruments = m->Instruments();
    ASSERT_EQ(instruments.size(), 3u);
    EXPECT_EQ(instruments[1].pollingAddress, 5);
    EXPECT_EQ(instruments[1].deviceId, 0x105u);
    EXPECT_EQ(instruments[2].tag, "PT-63");
    EXPECT_EQ(m->fault, FaultKind::LateReply);
    ASSERT_EQ(o->Instruments().size(), 1u) << "one instrument without --instruments";
    EXPECT_EQ(o->Instruments()[0].pollingAddress, 12);
    EXPECT_EQ(o->Instruments()[0].tag, "PT-101");

    for (const std::vector<std::string>& bad :
        std::vector<std::vector<std::string>> { { "--address", "64" }, { "--address" }, { "--revision", "6" },
            { "--manufacturer", "256" }, { "--device-id", "12x" }, { "--fault", "sparks" }, { "--fault", "late:0" },
            { "--fault-every", "0" }, { "--pressure", "high" }, { "--wave", "5" }, { "--wave", "5,0" }, { "--verbose" },
            { "--manufacturer", "-1" }, { "--pressure", "nan" }, { "--turnaround", "inf" }, { "--wave", "inf,5" },
            { "stray" }, { "--instruments", "0,64" }, { "--instruments", "5,5" }, { "--instruments", "" },
            { "--instruments", "1,,2" }, { "--instruments", "0,5", "--address", "5" },
            { "--instruments", "0,5", "--burst" }, { "--instruments", "0,5", "--hart-ip" },
            { "--gateway-quirks", "--address", "3" } }) {
        error.clear();
        EXPECT_FALSE(ParseHartSimOptions(bad, error)) << bad.front();
        EXPECT_FALSE(error.empty()) << bad.front();
    }
}

} // namespace
} // namespace lw
