#include "ForeignPty.h"
#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lw::test {
namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// loopwise-cli given the link of a hart-sim that was killed, whose pty number another program
// has by now: it says why and leaves that program's terminal as it was.
TEST(CliSimulatorLink, RefusesTheLinkOfAKilledSimulator)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    sim.Kill();
    const ForeignPty foreign;
    HandLinkOn(sim.LinkPath(), foreign.Path());

    const std::string out = sim.RuntimeDir() + "/cli.out", err = sim.RuntimeDir() + "/cli.err";
    const int status = std::system(
        (std::string(LOOPWISE_CLI_PATH) + " --port " + sim.LinkPath() + " identify >" + out + " 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Slurp(out), "");
    EXPECT_EQ(Slurp(err),
        "loopwise-cli: cannot open " + sim.LinkPath()
            + ": simulator link left by a hart-sim that is no longer running\n");
    EXPECT_TRUE(foreign.Untouched());
}

} // namespace
} // namespace lw::test
