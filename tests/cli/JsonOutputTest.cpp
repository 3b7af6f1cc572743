/*
 * Runs the command-line program in-process with `--json` against one simulated instrument, and
 * compares each run's standard output with exact JSON text. The fixture prepends the port,
 * `--no-journal` and `--json` to every call. Each call wraps the same SimulatedPort, so state set
 * on `instrument_` between calls is what the next run reads. The checks cover config save and
 * restore, reads of several items, the status byte and monitor rows. They also cover the
 * `--verbose` reply log, which goes to std::cerr rather than the stream passed to RunCli.
 */
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "JsonReader.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>

// --json as a script reads it: one document that parses, on virtual time.
namespace lw::test {
namespace {

// One run's exit code, standard output and standard error; `code` is -1 until it is filled.
struct Outcome {
    int code = -1;
    std::string out, err;
};

class JsonOutput : public ::testing::Test {
protected:
    JsonOutput()
    {
        char pattern[] = "/tmp/loopwise-json-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~JsonOutput() override { std::filesystem::remove_all(dir_); }
    // `--no-journal` keeps these runs from writing a journal.
    Outcome Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "sim", "--no-journal", "--json" });
        const CliPlatform platform { clock_,
            [&](const std::string&) { return std::make_unique<ForwardingPort>(instrument_); } };
        std::ostringstream out, err;
        const int code = RunCli(args, out, err, platform);
        return { code, out.str(), err.str() };
    }

    VirtualClock clock_;
    // Declared after `clock_` because it is built from it.
    SimulatedPort instrument_ { clock_ };
    std::string dir_;
};

TEST_F(JsonOutput, ConfigSaveAndRestoreSayWhatTheyDidAsOneDocument)
{
    const std::string file = dir_ + "/pt.json";
    const Outcome save = Cli({ "config", "save", file });
    ASSERT_EQ(save.code, 0) << save.err;
    // The file name appears verbatim inside the document, and `refused` is an empty list, not
    // absent.
    EXPECT_EQ(save.out, "{\"saved\":20,\"file\":\"" + file + "\",\"refused\":[]}\n");

    // This single difference makes the plan hold one entry, from 2 s to 0.5 s.
    instrument_.State().damping = 2.0f;
    // Without --yes the document says `"written":false` with empty results, and the instrument
    // keeps 2 s.
    const Outcome plan = Cli({ "config", "restore", file });
    EXPECT_EQ(plan.code, 0) << plan.err;
    EXPECT_EQ(plan.out,
        "{\"plan\":[{\"parameter\":\"damping\",\"command\":34,\"from\":\"2 s\",\"to\":\"0.5 s\"}],\"written\":false,"
        "\"results\":[]}\n");
    const Outcome written = Cli({ "config", "restore", file, "--yes" });
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_NE(written.out.find("\"written\":true,\"results\":[{\"parameter\":\"damping\",\"outcome\":\"done\"}]}\n"),
        std::string::npos)
        << written.out;
    EXPECT_FLOAT_EQ(instrument_.State().damping, 0.5f);
}

TEST_F(JsonOutput, AnItemAskedTwiceIsOneKeyAndFloatsAreShortest)
{
    instrument_.State().alarmLowMa = 3.6f;
    // pv is asked twice but appears once, with keys in the order first asked.
    const Outcome read = Cli({ "read", "pv", "alarm-current", "pv" });
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(
        read.out, "{\"pv\":{\"pv\":25,\"unit\":\"kPa\"},\"alarm-current\":{\"alarm-low\":3.6,\"alarm-high\":21}}\n");
    // 3.6f widened to double would print as 3.5999999046…; the output must give the shortest form,
    // 3.6.
    EXPECT_NE(read.out.find("\"alarm-low\":3.6,"), std::string::npos) << read.out;
    EXPECT_TRUE(ReadJson(read.out, nullptr)) << read.out;

    // The device status as its byte and the flags it sets.
    instrument_.State().configChanged = true;
    EXPECT_EQ(Cli({ "read", "status" }).out, "{\"status\":{\"byte\":64,\"flags\":[\"Configuration changed\"]}}\n");

    // Monitor rows carry the wall clock in UTC.
    const Outcome monitor = Cli({ "monitor", "--count", "2" });
    ASSERT_EQ(monitor.code, 0) << monitor.err;
    EXPECT_TRUE(ReadJson(monitor.out, nullptr)) << monitor.out;
    // percent 25 on a 4–20 mA loop is 4 + 0.25 × 16 = 8 mA, hence current_ma 8. utc is ISO 8601
    // with milliseconds and a trailing Z.
    const std::regex row(R"(\{"time_s":[0-9.]+,"pv":25,"unit":"kPa","current_ma":8,"percent":25,)"
                         R"("utc":"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]{3}Z"\})");
    // Counts regex matches: exactly one row for each of the two cycles asked for.
    EXPECT_EQ(std::distance(std::sregex_iterator(monitor.out.begin(), monitor.out.end(), row), {}), 2) << monitor.out;
}

// --verbose shows what came back, not only what was sent.
TEST_F(JsonOutput, VerboseShowsEachReply)
{
    std::ostringstream log;
    // The verbose log is written to std::cerr. It is redirected here and put back before the
    // ASSERT, so an early return cannot leave std::cerr pointing at the destroyed `log`.
    std::streambuf* const before = std::cerr.rdbuf(log.rdbuf());
    const Outcome read = Cli({ "--verbose", "read", "damping" });
    std::cerr.rdbuf(before);
    ASSERT_EQ(read.code, 0) << read.err;
    // The reply to command 15 (Read Device Information): long frame, response code 0, ...
    EXPECT_NE(log.str().find("\nreply: 869A7C0012340F"), std::string::npos) << log.str();
}

} // namespace
} // namespace lw::test
