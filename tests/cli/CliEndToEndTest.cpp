#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace lw::test {
namespace {

struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program as a shell script calls it, on the simulator's link or on the port named.
CliRun Cli(const HartSimProcess& sim, const std::string& args, const std::string& port = {})
{
    const std::string out = sim.RuntimeDir() + "/cli.out", err = sim.RuntimeDir() + "/cli.err";
    const std::string command = std::string(LOOPWISE_CLI_PATH) + " --port " + (port.empty() ? sim.LinkPath() : port)
        + " " + args + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err) };
}

struct Case {
    const char* args;
    int exitCode;
    const char* out; // the whole standard output, or nullptr to look for `contains`
    const char* err; // the whole standard error
    std::vector<std::string> contains {};
};

TEST(CliEndToEnd, IdentifyReadWriteRefusalsAndNoInstrument)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    // In order: each case sees what the ones before it left in the instrument.
    const Case cases[] = {
        { "identify --json", 0, nullptr, "",
            { "{\"polling-address\":0,\"long-address\":\"1a7c001234\",\"manufacturer-name\":\"Ostravelle\","
              "\"device-type-name\":\"Alder1\",",
                "\"device-id\":4660," } },
        { "read tag", 0, "tag: PT-101\n", "" },
        { "write tag=PT-7", 0, "", "" },
        { "read tag descriptor --json", 0, "{\"tag\":\"PT-7\",\"descriptor\":\"PRESSURE XMTR\"}\n", "" },
        // The instrument refuses: exit 1 and the response code in words.
        { "write damping=100", 1, "",
            "loopwise-cli: write: Passed parameter too large. (response code 3 to command 34)\n" },
        { "read damping", 0, "damping: 0.5\n", "" },
        // Refused before anything is sent: with --verbose every frame sent would be echoed.
        { "--verbose write 'tag=PT~7' damping=", 2, "",
            "loopwise-cli: Please check for invalid characters of Tag! (at most 8 characters, each one of A to Z, 0 "
            "to 9, space and !\"#$%&'()*+,-./:;<=>?@[\\]^_)\nloopwise-cli: Please enter data first!\n" },
        { "read pressure", 2, "", "loopwise-cli: read: no value named \"pressure\"\n" },
        { "raw 15", 0, nullptr, "", { "response-code: 0\n", "command: Read Device Information\n", "unit: kPa\n" } },
        { "raw 6 40", 1, nullptr, "loopwise-cli: Invalid selection.\n", { "response-code: 2\n" } },
        { "--address 3 identify", 3, "", "loopwise-cli: no instrument answered at polling address 3\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = Cli(sim, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.out != nullptr) {
            EXPECT_EQ(run.out, c.out);
        }
        for (const auto& part : c.contains)
            EXPECT_NE(run.out.find(part), std::string::npos) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(CliEndToEnd, ScanFindsTheInstrumentAtItsPollingAddress)
{
    HartSimProcess sim(HART_SIM_PATH, { "--address", "5", "--device-id", "77" });
    ASSERT_TRUE(sim.WaitForLink());
    const CliRun run = Cli(sim, "scan --from 4 --to 6 --json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("[{\"polling-address\":5,\"long-address\":\"1a7c00004d\"", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"tag\":\"PT-101\"}]"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("scan: 1 instrument found"), std::string::npos) << run.err;
}

// Three instruments share the simulator's line: the scan of every polling address finds each
// with its own identity and tag, and nothing anywhere else.
TEST(CliEndToEnd, ScanFindsThreeInstrumentsSharingOneLine)
{
    HartSimProcess sim(HART_SIM_PATH, { "--instruments", "0,5,63" });
    ASSERT_TRUE(sim.WaitForLink());
    const CliRun run = Cli(sim, "scan");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
        "address  long-address  manufacturer        device-type   device-id  tag\n"
        "      0  1a7c001234    Ostravelle          Alder1             4660  PT-0\n"
        "      5  1a7c001239    Ostravelle          Alder1             4665  PT-5\n"
        "     63  1a7c001273    Ostravelle          Alder1             4723  PT-63\n");
    EXPECT_NE(run.err.find("scan: polling address 63\nscan: found at polling address 63: long address 1a7c001273, "
                           "tag PT-63\nscan: 3 instruments found: 0, 5, 63\n"),
        std::string::npos)
        << run.err;
}

// The same program on a HART-IP session to hart-sim --hart-ip: each run opens its session,
// finds the instrument, and closes the session as it exits.
class CliHartIp : public ::testing::TestWithParam<const char*> { };

TEST_P(CliHartIp, IdentifyReadAndWriteOverASessionClosedOnExit)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--trace" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    const std::string name = std::string(GetParam()) + "127.0.0.1:" + std::to_string(port);
    const Case cases[] = {
        { "identify --json", 0, nullptr, "",
            { "{\"polling-address\":0,\"long-address\":\"1a7c001234\",\"manufacturer-name\":\"Ostravelle\"" } },
        { "write tag=PT-IP", 0, "", "" },
        { "--secondary read tag current --json", 0, nullptr, "", { "{\"tag\":\"PT-IP\",\"current\":" } },
        { "--verbose --address 2 identify", 3, "", nullptr,
            { "HART-IP session open with 127.0.0.1", "HART-IP session closed",
                "no instrument answered at polling address 2" } },
    };
    int sessions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = Cli(sim, c.args, name);
        ++sessions;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.out != nullptr) {
            EXPECT_EQ(run.out, c.out);
        }
        if (c.err != nullptr) {
            EXPECT_EQ(run.err, c.err);
        }
        for (const auto& part : c.contains)
            EXPECT_NE((run.out + run.err).find(part), std::string::npos) << run.out << run.err;
    }
    // Every session a run opened was closed: none was left to expire on the server (a probe
    // that goes unanswered is tried again on a session of its own, so a run may open several).
    // The server may log the last close a moment after the program has exited: its log is read
    // until it says so (or five seconds have passed).
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    std::string said;
    std::size_t opened = 0, closed = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         (closed < opened || opened < static_cast<std::size_t>(sessions))
         && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        said = Slurp(sim.RuntimeDir() + "/hart-sim.txt");
        opened = count(said, ": open, ");
        closed = count(said, "dropped, closed");
    }
    EXPECT_GE(opened, static_cast<std::size_t>(sessions)) << said;
    EXPECT_EQ(closed, opened) << said;
    EXPECT_NE(said.find("secondary master"), std::string::npos) << said;
}

// Behind a gateway as met in the field (short frames served for command 0 only, an address
// where nobody is answered with a communication error): the instrument is found at its polling
// address and reached in long frames, and empty addresses are no instruments.
TEST_P(CliHartIp, WorksBehindAGatewayWithFieldQuirks)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--gateway-quirks", "--address", "2", "--trace" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    const std::string name = std::string(GetParam()) + "127.0.0.1:" + std::to_string(port);
    const Case cases[] = {
        { "--address 2 identify --json", 0, nullptr, "",
            { "{\"polling-address\":2,\"long-address\":\"1a7c001234\",\"manufacturer-name\":\"Ostravelle\"" } },
        { "--address 2 read tag pv", 0, nullptr, "", { "tag: PT-101\npv: pv=25 unit=kPa\n" } },
        { "--address 2 write tag=PT-GW", 0, "", "" },
        { "--address 2 read tag", 0, "tag: PT-GW\n", "" },
        { "--long 1a7c001234 read tag", 0, "tag: PT-GW\n", "" },
        { "identify", 3, "", "loopwise-cli: no instrument answered at polling address 0\n" },
        { "--long 1a7c001235 identify", 3, "", "loopwise-cli: no instrument answered at long address 1a7c001235\n" },
        { "scan --from 0 --to 3", 0,
            "address  long-address  manufacturer        device-type   device-id  tag\n"
            "      2  1a7c001234    Ostravelle          Alder1             4660  PT-GW\n",
            "scan: polling address 0\nscan: polling address 1\nscan: polling address 2\n"
            "scan: found at polling address 2: long address 1a7c001234, tag PT-GW\nscan: polling address 3\n"
            "scan: 1 instrument found: 2\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = Cli(sim, c.args, name);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.out != nullptr) {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_EQ(run.err, c.err);
        for (const auto& part : c.contains)
            EXPECT_NE(run.out.find(part), std::string::npos) << run.out;
    }
    // The empty addresses were answered, and no short frame went out after command 0.
    const std::string said = Slurp(sim.RuntimeDir() + "/hart-sim.txt");
    EXPECT_NE(said.find("communication error"), std::string::npos) << said;
    EXPECT_EQ(said.find("short frame for command"), std::string::npos) << said;
}

// A plain server is silent where no instrument answers: a scan past more empty addresses than
// the server keeps sessions finds the instrument, and leaves no session behind for the next run.
TEST_P(CliHartIp, ScanPastEmptyAddressesOfASilentServerLeavesNoSessionBehind)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--address", "3" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    const std::string name = std::string(GetParam()) + "127.0.0.1:" + std::to_string(port);
    const CliRun scan = Cli(sim, "--ip-timeout 1000 scan --from 0 --to 7", name);
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(scan.out,
        "address  long-address  manufacturer        device-type   device-id  tag\n"
        "      3  1a7c001234    Ostravelle          Alder1             4660  PT-101\n");
    EXPECT_NE(scan.err.find("scan: 1 instrument found"), std::string::npos) << scan.err;
    const CliRun next = Cli(sim, "--address 3 read tag", name);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.out, "tag: PT-101\n");
}

// The wait for each reply of a HART-IP session is the user's: an instrument slower than
// --ip-timeout is not found, and found with a longer one.
TEST(CliHartIpErrors, IpTimeoutDecidesWhetherASlowInstrumentIsFound)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--turnaround", "1500" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    const std::string name = "hart-ip://127.0.0.1:" + std::to_string(port);
    const CliRun impatient = Cli(sim, "--ip-timeout 1000 identify", name);
    EXPECT_EQ(impatient.exitCode, 3);
    EXPECT_EQ(impatient.err, "loopwise-cli: no instrument answered at polling address 0\n");
    const CliRun patient = Cli(sim, "--ip-timeout 6000 read tag", name);
    EXPECT_EQ(patient.exitCode, 0) << patient.err;
    EXPECT_EQ(patient.out, "tag: PT-101\n");
}

// A name that is no HART-IP address, and a port where no server answers, are reported
// without a probe.
TEST(CliHartIpErrors, BadNameAndNoServer)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    const CliRun bad = Cli(sim, "identify", "hart-ip://127.0.0.1:99999");
    EXPECT_EQ(bad.exitCode, 2); // a name that names nothing is a usage error
    const CliRun scheme = Cli(sim, "identify", "hart-ipp://127.0.0.1");
    EXPECT_EQ(scheme.exitCode, 2);
    EXPECT_EQ(scheme.err,
        "loopwise-cli: --port hart-ipp://127.0.0.1: no serial port and no HART-IP address (hart-ip://HOST[:PORT] or "
        "hart-ip+tcp://HOST[:PORT])\n");
    const CliRun device = Cli(sim, "identify", sim.RuntimeDir() + "/ttyNONE");
    EXPECT_EQ(device.exitCode, 2);
    EXPECT_EQ(device.err, "loopwise-cli: cannot open " + sim.RuntimeDir() + "/ttyNONE: no such device\n");
    EXPECT_NE(bad.err.find("not a HART-IP address"), std::string::npos) << bad.err;
    // TCP to a closed port is refused at once.
    const CliRun none = Cli(sim, "identify", "hart-ip+tcp://127.0.0.1:1");
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.err.rfind("loopwise-cli: cannot open hart-ip+tcp://127.0.0.1:1: ", 0), 0u) << none.err;
}

INSTANTIATE_TEST_SUITE_P(Transports, CliHartIp, testing::Values("hart-ip://", "hart-ip+tcp://"),
    [](const testing::TestParamInfo<const char*>& p) { return std::string(p.index == 0 ? "Udp" : "Tcp"); });

// The round trip a field engineer makes, on the real serial backend in real time.
TEST(CliEndToEnd, ConfigurationSavedChangedComparedRestored)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    const std::string file = sim.RuntimeDir() + "/pt-101.json";
    ASSERT_EQ(Cli(sim, "config save " + file).exitCode, 0);
    ASSERT_EQ(Cli(sim, "write damping=3 tag=PT-9 assembly=42").exitCode, 0);

    const CliRun changed = Cli(sim, "--json config compare " + file);
    ASSERT_EQ(changed.exitCode, 6) << changed.err; // differences found
    EXPECT_EQ(changed.out,
        "{\"differences\":[{\"parameter\":\"damping\",\"file\":\"0.5 s\",\"instrument\":\"3 s\"},"
        "{\"parameter\":\"tag\",\"file\":\"PT-101\",\"instrument\":\"PT-9\"},"
        "{\"parameter\":\"assembly\",\"file\":\"70000\",\"instrument\":\"42\"}],\"same-instrument\":true,"
        "\"counter-moved\":true}\n");

    const CliRun restore = Cli(sim, "config restore --yes " + file);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "damping: done\ntag: done\nassembly: done\n");
    const CliRun none = Cli(sim, "--json config compare " + file);
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "{\"differences\":[],\"same-instrument\":true,\"counter-moved\":true}\n");
}

// On a real multidrop line: address 0's file restored to address 5 with --yes writes its
// configuration, while address 5 keeps its polling address, tag and multidrop current of 4 mA.
TEST(CliEndToEnd, ARestoreToAnotherInstrumentOnTheLineLeavesItsIdentity)
{
    HartSimProcess sim(HART_SIM_PATH, { "--instruments", "0,5,63" });
    ASSERT_TRUE(sim.WaitForLink());
    const std::string file = sim.RuntimeDir() + "/pt-0.json";
    ASSERT_EQ(Cli(sim, "--address 0 config save " + file).exitCode, 0);
    ASSERT_EQ(Cli(sim, "--address 5 write damping=3").exitCode, 0);

    const CliRun restore = Cli(sim, "--address 5 config restore --yes " + file);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "damping: done\n");
    const CliRun five = Cli(sim, "--address 5 read polling-address tag damping current");
    EXPECT_EQ(five.exitCode, 0) << five.err;
    EXPECT_EQ(five.out, "polling-address: 5\ntag: PT-5\ndamping: 0.5\ncurrent: 4\n");
    const CliRun zero = Cli(sim, "--address 0 read tag");
    EXPECT_EQ(zero.out, "tag: PT-0\n");
}

} // namespace
} // namespace lw::test
