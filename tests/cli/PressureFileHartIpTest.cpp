// hart-sim's pressure file over HART-IP: the server's loop is its own, so the file is looked at
// as each request reaches the instrument, before it is answered. Real processes.
#include "FullDisk.h"
#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lw::test {
namespace {

TEST(HartSimPressureFileOverHartIp, APressureWrittenIsTheNextReadsPv)
{
    char pattern[] = "/tmp/loopwise-pressure-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern, file = dir + "/pressure";
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--pressure-file", file });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    const auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(),
            { LOOPWISE_CLI_PATH, "--no-journal", "--port", "hart-ip://127.0.0.1:" + std::to_string(port) });
        return RunProgram(args, "");
    };
    // Damping 0: the PV is the pressure applied, with no settling to wait for.
    const ProgramRun damping = cli({ "write", "damping=0" });
    ASSERT_EQ(damping.exitCode, 0) << damping.err;
    for (const char* kPa : { "40", "-3.5", "0" }) {
        SCOPED_TRACE(kPa);
        std::ofstream(file, std::ios::trunc) << kPa << "\n";
        const ProgramRun read = cli({ "read", "pv" });
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, std::string("pv: pv=") + kPa + " unit=kPa\n");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lw::test
