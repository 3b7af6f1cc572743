/*
 * Runs the scan command in-process against MultidropPort lines on a virtual clock. The first test
 * puts instruments at 0, 5 and 63 and checks the JSON order, the long addresses, the tags and the
 * progress on standard error. The second test uses one instrument moved to address 9. It checks
 * three outcomes: a range that misses the instrument (exit 3, header only), a one-address range
 * that finds it (a table row), and a range beyond 63 (exit 2).
 */
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropConfigs.h"
#include "MultidropPort.h"

#include <gtest/gtest.h>

#include <sstream>

// The scan on virtual time against three simulated instruments sharing one line.
namespace lw::test {
namespace {

TEST(MultidropScan, FindsEveryInstrumentOnTheLineWithItsIdentityAndTag)
{
    VirtualClock clock;
    // The same three addresses for the configs and for the expected output below.
    const int addresses[] = { 0, 5, 63 };
    MultidropPort line(clock, MultidropConfigs(addresses));
    const CliPlatform platform { clock, [&](const std::string&) { return std::make_unique<ForwardingPort>(line); } };

    std::ostringstream out, err;
    const int code = RunCli({ "loopwise-cli", "--port", "line", "scan", "--json" }, out, err, platform);
    ASSERT_EQ(code, 0) << err.str();

    const std::string json = out.str();
    // Each search starts where the last fragment was found, so the fragments must appear in this
    // order.
    std::size_t at = 0;
    for (const char* expected : { "{\"polling-address\":0,\"long-address\":\"1a7c001234\"", "\"tag\":\"PT-0\"}",
             "{\"polling-address\":5,\"long-address\":\"1a7c001239\"", "\"tag\":\"PT-5\"}",
             "{\"polling-address\":63,\"long-address\":\"1a7c001273\"", "\"tag\":\"PT-63\"}]" }) {
        const std::size_t found = json.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected << " in " << json;
        // Set to the match, not past it, so the next fragment may still lie inside the same
        // object.
        at = found;
    }
    // Progress names each address as it is probed and each instrument as it answers.
    EXPECT_NE(err.str().find("scan: polling address 5\nscan: found at polling address 5: long address 1a7c001239, tag "
                             "PT-5\nscan: polling address 6\n"),
        std::string::npos)
        << err.str();
    // The summary lists the addresses that answered, in ascending order.
    EXPECT_NE(err.str().find("scan: 3 instruments found: 0, 5, 63\n"), std::string::npos) << err.str();
}

TEST(MultidropScan, AnEmptyLineIsNoInstrumentAnsweredAndATableOtherwise)
{
    VirtualClock clock;
    // One instrument with every other field at its default, answering only at 9.
    const TransmitterConfig configs[] = { { .pollingAddress = 9 } };
    MultidropPort line(clock, configs);
    const CliPlatform platform { clock, [&](const std::string&) { return std::make_unique<ForwardingPort>(line); } };

    std::ostringstream out, err;
    // 0 to 8 misses address 9: exit code 3, with the table header still printed.
    EXPECT_EQ(RunCli({ "loopwise-cli", "--port", "line", "scan", "--from", "0", "--to", "8" }, out, err, platform), 3);
    EXPECT_EQ(out.str(), "address  long-address  manufacturer        device-type   device-id  tag\n");
    EXPECT_NE(err.str().find("scan: 0 instruments found\nloopwise-cli: scan: no instrument answered at polling "
                             "addresses 0 to 8\n"),
        std::string::npos)
        << err.str();

    // Fresh streams for each run. The platform is reused, and its factory makes a new port each
    // time.
    std::ostringstream table, progress;
    EXPECT_EQ(
        RunCli({ "loopwise-cli", "--port", "line", "scan", "--from", "9", "--to", "9" }, table, progress, platform), 0);
    EXPECT_EQ(table.str(),
        "address  long-address  manufacturer        device-type   device-id  tag\n"
        "      9  1a7c001234    Ostravelle          Alder1             4660  PT-101\n");

    std::ostringstream none, usage;
    // 64 lies beyond the top address 63, so the range is refused with exit code 2 before any
    // probing.
    EXPECT_EQ(
        RunCli({ "loopwise-cli", "--port", "line", "scan", "--from", "9", "--to", "64" }, none, usage, platform), 2);
    EXPECT_EQ(usage.str(), "loopwise-cli: scan: addresses run from 0 to 63, --from not above --to\n");
}

} // namespace
} // namespace lw::test
