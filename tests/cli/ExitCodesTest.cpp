#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropConfigs.h"
#include "MultidropPort.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

// The one table of exit codes, each from a run that earns it, on virtual time.
namespace lw::test {
namespace {

// Passes every request on; before the n-th (counted from 1) the program is interrupted, as
// Ctrl-C would while it waits for that reply.
class InterruptAt : public ForwardingPort {
public:
    InterruptAt(SerialPort& target, int nth)
        : ForwardingPort(target)
        , nth_(nth)
    {
    }
    int Write(const std::uint8_t* data, std::size_t count) override
    {
        if (++writes_ == nth_)
            std::raise(SIGINT);
        return ForwardingPort::Write(data, count);
    }

private:
    int nth_;
    int writes_ = 0;
};

struct Outcome {
    int code = -1;
    std::string out, err;
};

Outcome Cli(VirtualClock& clock, const std::function<std::unique_ptr<SerialPort>()>& port,
    std::vector<std::string> args, std::istream* input = nullptr)
{
    args.insert(args.begin(), { "loopwise-cli", "--port", "sim", "--no-journal" });
    CliPlatform platform { clock, [&](const std::string&) { return port(); } };
    platform.input = input;
    std::ostringstream out, err;
    const int code = RunCli(args, out, err, platform);
    return { code, out.str(), err.str() };
}

TEST(ExitCodes, EachCodeOfTheTableFromARunThatEarnsIt)
{
    VirtualClock clock;
    SimulatedPort instrument(clock);
    const auto plain = [&] { return std::make_unique<ForwardingPort>(instrument); };
    char pattern[] = "/tmp/loopwise-exit-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string file = dir + "/pt.json";
    ASSERT_EQ(Cli(clock, plain, { "config", "save", file }).code, 0);
    std::istringstream bench("25,30\n"); // the instrument reads 25 kPa where the reference says 30

    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string err; // a part of standard error
        std::istream* input = nullptr;
    } cases[] = {
        { "done", { "identify" }, 0, "" },
        { "the instrument refused", { "write", "damping=100" }, 1, "Passed parameter too large." },
        { "usage", { "idenitfy" }, 2, "unknown subcommand 'idenitfy' (did you mean identify?)" },
        { "a value refused before sending", { "write", "date=2025-13-45" }, 2, "the month lies from 1 to 12" },
        { "a negative count", { "monitor", "--count", "-1" }, 2,
            "--count takes a whole number of cycles, 0 (until interrupted) or more, not \"-1\"" },
        { "no instrument answered", { "--address", "9", "identify" }, 3,
            "no instrument answered at polling address 9" },
        { "a scan that finds none", { "scan", "--from", "1", "--to", "2" }, 3, "no instrument answered at polling" },
        { "out of tolerance", { "calibrate" }, 4, "", &bench },
        { "a file that cannot be written", { "config", "save", dir + "/none/pt.json" }, 5,
            "the folder " + dir + "/none does not exist; nothing sent" },
        { "a file that cannot be read", { "config", "restore", dir + "/none.json" }, 5, "cannot open" },
        { "a restore's dry run", { "config", "restore", file }, 0, "" },
        { "differences found", { "config", "compare", file }, 6, "" },
    };
    instrument.State().damping = 2.0f; // a difference for the last two
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t requests = instrument.Requests().size();
        const Outcome run = Cli(clock, plain, c.args, c.input);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Refused before any traffic where it can be known beforehand.
        if (c.code == 2 || c.code == 5) {
            EXPECT_EQ(instrument.Requests().size(), requests);
        }
    }
    EXPECT_FLOAT_EQ(instrument.State().damping, 2.0f);
    std::filesystem::remove_all(dir);
}

// Interrupted: what was found or measured stays, and the code is 130.
TEST(ExitCodes, InterruptedScanAndMonitorKeepWhatTheyHadAndExit130)
{
    VirtualClock clock;
    const int addresses[] = { 0, 5, 63 };
    MultidropPort line(clock, MultidropConfigs(addresses));
    // Request 1 is the probe at 0, 2 its tag record; the interruption comes at the probe of 1.
    const Outcome scan = Cli(clock, [&] { return std::make_unique<InterruptAt>(line, 3); }, { "scan", "--json-lines" });
    EXPECT_EQ(scan.code, 130);
    EXPECT_EQ(scan.out.rfind("{\"polling-address\":0,\"long-address\":\"1a7c001234\"", 0), 0u) << scan.out;
    EXPECT_EQ(std::count(scan.out.begin(), scan.out.end(), '\n'), 1) << scan.out;
    EXPECT_NE(
        scan.err.find("scan: 1 instrument found: 0\nscan: interrupted before polling address 2\n"), std::string::npos)
        << scan.err;

    SimulatedPort instrument(clock);
    // The probe, then two requests a cycle: interrupted in the third cycle.
    const Outcome monitor
        = Cli(clock, [&] { return std::make_unique<InterruptAt>(instrument, 6); }, { "monitor", "--csv" });
    EXPECT_EQ(monitor.code, 130);
    EXPECT_EQ(std::count(monitor.out.begin(), monitor.out.end(), '\n'), 4) << monitor.out; // the header and 3 rows
}

// One spoiled reply to the probe is tried again, as the link tries any transaction again.
TEST(ExitCodes, ASpoiledProbeReplyIsTriedAgain)
{
    VirtualClock clock;
    for (const FaultKind fault : { FaultKind::BadCheckByte, FaultKind::Silence, FaultKind::Noise }) {
        SimulatedPort instrument(clock);
        instrument.InjectFault(fault, 1);
        const Outcome identify
            = Cli(clock, [&] { return std::make_unique<ForwardingPort>(instrument); }, { "identify" });
        EXPECT_EQ(identify.code, 0) << identify.err;
        instrument.InjectFault(fault, 1);
        const Outcome scan
            = Cli(clock, [&] { return std::make_unique<ForwardingPort>(instrument); }, { "scan", "--to", "1" });
        EXPECT_EQ(scan.code, 0) << scan.err;
        EXPECT_NE(scan.out.find("\n      0  1a7c001234"), std::string::npos) << scan.out;
    }
}

} // namespace
} // namespace lw::test
