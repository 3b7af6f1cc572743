/*
 * Runs the command-line program in-process against one simulated flow instrument built by
 * ForeignFlowConfig, once with universal revision 7 and once with 5. CliOnForeign holds the clock,
 * the config, the line and the platform, and Run clears both streams first. `out` then holds only
 * that run's text, which the tests compare exactly. The tests check identify's hex names and
 * numbers per revision, the PV unit, and a date written and read back.
 */
#include "CliRunner.h"
#include "ForeignInstrument.h"
#include "ForwardingPort.h"
#include "MultidropPort.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// loopwise-cli on virtual time against another maker's flow device, HART 7 and HART 5: its
// identity in the meanings of its revision, its own unit, and its date in HART's order.
namespace lw::test {
namespace {

// Members are built in declaration order: `configs` before `line`, which takes it, and `line`
// before `platform`, whose factory uses it.
struct CliOnForeign {
    explicit CliOnForeign(int revision)
        : configs { Foreign(revision) }
    {
    }

    // A default config with only the revision set, handed to ForeignFlowConfig for the rest.
    static TransmitterConfig Foreign(int revision)
    {
        TransmitterConfig base;
        base.universalRevision = revision;
        return ForeignFlowConfig(base);
    }

    // Clears both streams, so each Run's text is that run's alone.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "line" });
        out.str("");
        err.str("");
        return RunCli(args, out, err, platform);
    }

    VirtualClock clock;
    std::vector<TransmitterConfig> configs;
    MultidropPort line { clock, configs };
    // Captures `this`, so the factory reaches the `line` of the object it was built in.
    CliPlatform platform { clock, [this](const std::string&) { return std::make_unique<ForwardingPort>(line); } };
    std::ostringstream out, err;
};

TEST(OtherMakersCli, IdentifiesByRevisionWithNumbersInHex)
{
    CliOnForeign hart7(7);
    ASSERT_EQ(hart7.Run({ "identify", "--json" }), 0) << hart7.err.str();
    // With revision 7 the identifiers are shown as four hex digits, and the expanded device type
    // is present.
    for (const char* expected :
        { "\"manufacturer-name\":\"manufacturer 0x00F9\"", "\"device-type-name\":\"device type 0xF9FD\"",
            "\"expanded-device-type\":\"0xF9FD\"", "\"manufacturer-id\":\"0x00F9\"", "\"distributor-id\":\"0x00F9\"",
            "\"hardware-revision-level\":3", "\"physical-signalling-code\":1" })
        EXPECT_NE(hart7.out.str().find(expected), std::string::npos) << expected << " in " << hart7.out.str();

    CliOnForeign hart5(5);
    ASSERT_EQ(hart5.Run({ "identify", "--json" }), 0) << hart5.err.str();
    const std::string json = hart5.out.str();
    // With revision 5 the same names use two hex digits.
    EXPECT_NE(json.find("\"manufacturer-name\":\"manufacturer 0xF9\",\"device-type-name\":\"device type 0xFD\""),
        std::string::npos)
        << json;
    EXPECT_EQ(json.find("expanded-device-type"), std::string::npos) << "HART 5 has no expanded device type";
}

TEST(OtherMakersCli, ShowsItsUnitAndItsDateBothWays)
{
    for (const int revision : { 7, 5 }) {
        SCOPED_TRACE(revision);
        CliOnForeign cli(revision);
        ASSERT_EQ(cli.Run({ "read", "pv", "date" }), 0) << cli.err.str();
        EXPECT_EQ(cli.out.str(), "pv: pv=1250 unit=kg/h\ndate: 2026-12-13\n");

        ASSERT_EQ(cli.Run({ "write", "date=2024-05-17" }), 0) << cli.err.str();
        // The written date is stored as day, month and years since 1900. 2024-05-17 becomes 17, 5,
        // 124, since 2024 − 1900 = 124.
        const auto& date = cli.line.Model(0).State().date;
        EXPECT_EQ((std::vector<int> { date[0], date[1], date[2] }), (std::vector<int> { 17, 5, 124 }));
        ASSERT_EQ(cli.Run({ "read", "date" }), 0) << cli.err.str();
        // Read back, the stored day, month and year give the same ISO date that was written.
        EXPECT_EQ(cli.out.str(), "date: 2024-05-17\n");
    }
}

} // namespace
} // namespace lw::test
