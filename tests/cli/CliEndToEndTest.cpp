#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

// The program as a shell script calls it, on the simulator's link.
CliRun Cli(const HartSimProcess& sim, const std::string& args)
{
    const std::string out = sim.RuntimeDir() + "/cli.out", err = sim.RuntimeDir() + "/cli.err";
    const std::string command
        = std::string(LOOPWISE_CLI_PATH) + " --port " + sim.LinkPath() + " " + args + " >" + out + " 2>" + err;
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
            "loopwise-cli: Please check for invalid characters of Tag!\nloopwise-cli: Please enter data first!\n" },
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

// The round trip a field engineer makes, on the real serial backend in real time.
TEST(CliEndToEnd, ConfigurationSavedChangedComparedRestored)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    const std::string file = sim.RuntimeDir() + "/pt-101.json";
    ASSERT_EQ(Cli(sim, "config save " + file).exitCode, 0);
    ASSERT_EQ(Cli(sim, "write damping=3 tag=PT-9 assembly=42").exitCode, 0);

    const CliRun changed = Cli(sim, "--json config compare " + file);
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(changed.out,
        "{\"differences\":[{\"parameter\":\"damping\",\"file\":\"0.5 s\",\"instrument\":\"3 s\"},"
        "{\"parameter\":\"tag\",\"file\":\"PT-101\",\"instrument\":\"PT-9\"},"
        "{\"parameter\":\"assembly\",\"file\":\"70000\",\"instrument\":\"42\"}],\"counter-moved\":true}\n");

    const CliRun restore = Cli(sim, "config restore --yes " + file);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "damping: done\ntag: done\nassembly: done\n");
    const CliRun none = Cli(sim, "--json config compare " + file);
    EXPECT_EQ(none.out, "{\"differences\":[],\"counter-moved\":true}\n");
}

} // namespace
} // namespace lw::test
