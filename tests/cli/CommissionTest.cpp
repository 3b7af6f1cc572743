// loopwise-cli's commissioning subcommands on the simulated transmitter, on virtual time: the
// loop test always releases the output, the trims take the user's reading and refuse an
// implausible one before sending, "configuration changed" is cleared on purpose, every change
// is read back as before → after, and a dry run writes nothing.
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"
#include "WriteJournal.h"
#include "WriteWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace lw::test {
namespace {

// Raises a signal once the instrument has taken the first request of a command.
class SignalAt : public ForwardingPort {
public:
    SignalAt(SimulatedPort& port, int command, int signal)
        : ForwardingPort(port)
        , command_(command)
        , signal_(signal)
    {
    }
    int Write(const std::uint8_t* data, std::size_t count) override
    {
        std::size_t at = 0;
        while (at < count && data[at] == 0xFF)
            ++at;
        const std::size_t commandAt = at + ((data[at] & 0x80) != 0 ? 6 : 2);
        const int written = ForwardingPort::Write(data, count);
        if (!raised_ && commandAt < count && data[commandAt] == command_) {
            raised_ = true;
            std::raise(signal_);
        }
        return written;
    }

private:
    int command_, signal_;
    bool raised_ = false;
};

struct CliRun {
    int code = 0;
    std::string out, err;
};

class CommissionTest : public ::testing::Test {
protected:
    CommissionTest()
    {
        char pattern[] = "/tmp/loopwise-commission-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        if (const char* before = std::getenv("XDG_DATA_HOME"))
            dataHomeBefore_ = before;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    ~CommissionTest() override
    {
        if (dataHomeBefore_)
            ::setenv("XDG_DATA_HOME", dataHomeBefore_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir_);
    }

    // `signalAt`: a command whose first request raises SIGINT once the instrument has it.
    CliRun Cli(std::vector<std::string> args, std::string input = {}, int signalAt = -1)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "sim" });
        std::istringstream lines(input);
        CliPlatform platform { clock, [&](const std::string&) -> std::unique_ptr<SerialPort> {
                                  if (signalAt >= 0)
                                      return std::make_unique<SignalAt>(instrument, signalAt, SIGINT);
                                  return std::make_unique<ForwardingPort>(instrument);
                              } };
        platform.input = &lines;
        std::ostringstream out, err;
        CliRun run;
        run.code = RunCli(args, out, err, platform);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // The data of every request with this command number, in order.
    std::vector<std::vector<std::uint8_t>> Sent(int command) const
    {
        std::vector<std::vector<std::uint8_t>> sent;
        for (const auto& q : instrument.Requests())
            if (q.command == command)
                sent.push_back(q.data);
        return sent;
    }

    std::vector<JournalEntry> Journal() const
    {
        return WriteJournal::ReadEntries(dir_ + "/loopwise-tool/write-journal.jsonl");
    }

    VirtualClock clock;
    SimulatedPort instrument { clock, TransmitterConfig { .pressure = 50.0, .outputErrorMa = 0.04 } };
    std::string dir_;
    std::optional<std::string> dataHomeBefore_;
};

const std::vector<std::uint8_t> k4mA { 0x40, 0x80, 0x00, 0x00 }, k20mA { 0x41, 0xA0, 0x00, 0x00 },
    kRelease { 0, 0, 0, 0 };

TEST_F(CommissionTest, ALoopTestFixesEachCurrentReadsItBackAndReleasesTheOutput)
{
    const auto run = Cli({ "loop-test", "4", "20", "--hold", "0" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
        "loop-current: 12.000 mA → 4.000 mA (fixed at 4 mA)\n"
        "loop-current: 4.000 mA → 20.000 mA (fixed at 20 mA)\n"
        "loop-current: 20.000 mA → 12.000 mA (released: the output follows the process)\n");
    EXPECT_EQ(Sent(40), (std::vector { k4mA, k20mA, kRelease }));
    EXPECT_FALSE(instrument.State().fixedCurrent);
    // Each write on record, with the value the instrument held before.
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_TRUE(std::all_of(journal.begin(), journal.end(), [](const JournalEntry& e) { return e.command == 40; }));
}

// Ctrl-C (SIGINT) while the first current is held: the output is released, what was done is
// reported, and the exit code says it was interrupted.
TEST_F(CommissionTest, ALoopTestInterruptedStillReleasesTheOutput)
{
    const auto run = Cli({ "loop-test", "4", "20", "--hold", "0" }, {}, 40);
    EXPECT_EQ(run.code, 130) << run.err;
    EXPECT_EQ(Sent(40), (std::vector { k4mA, kRelease }));
    EXPECT_FALSE(instrument.State().fixedCurrent);
    EXPECT_NE(run.out.find("(fixed at 4 mA)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(released: the output follows the process)\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.err.find("loopwise-cli: loop-test: interrupted by SIGINT; the output was released\n"), std::string::npos)
        << run.err;
}

// The 4 mA D/A trim with the meter's reading: on the command line, or a line on standard input;
// a reading not near the fixed current trims nothing. The output is released in every case.
TEST_F(CommissionTest, AnOutputTrimTakesTheMetersReadingAndReleasesTheOutput)
{
    const auto given = Cli({ "--no-journal", "trim-output", "4", "--reading", "4.04" });
    EXPECT_EQ(given.code, 0) << given.err;
    EXPECT_EQ(given.out.substr(0, given.out.find('\n')),
        "d/a-trim-4ma: 4.040 mA → 4.000 mA (the meter's reading at the fixed current taken)");
    EXPECT_EQ(Sent(45), (std::vector<std::vector<std::uint8_t>> { { 0x40, 0x81, 0x47, 0xAE } }));
    EXPECT_EQ(Sent(40), (std::vector { k4mA, kRelease }));
    EXPECT_FALSE(instrument.State().fixedCurrent);

    const auto piped = Cli({ "--no-journal", "trim-output", "20" }, "20.04\n");
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(Sent(46).size(), 1u);

    const struct {
        std::vector<std::string> args;
        std::string input;
        bool fixed; // the output was fixed (and released) before the reading was refused
        const char* why;
    } refused[] = {
        { { "trim-output", "4", "--reading", "5" }, "", false,
            "loopwise-cli: trim-output: the meter's reading 5 mA is not within 0.5 mA of 4 mA\n" },
        { { "trim-output", "4" }, "4,5\n", true,
            "loopwise-cli: trim-output: \"4,5\" is not a current in mA; "
            "nothing was trimmed\n" },
        { { "trim-output", "20" }, "", true,
            "loopwise-cli: trim-output: no meter reading was given; nothing was "
            "trimmed\n" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        const std::size_t fixes = Sent(40).size(), trims = Sent(45).size() + Sent(46).size();
        const auto run = Cli(c.args, c.input);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_EQ(Sent(45).size() + Sent(46).size(), trims);
        EXPECT_EQ(Sent(40).size(), fixes + (c.fixed ? 2 : 0));
        EXPECT_FALSE(instrument.State().fixedCurrent);
    }
}

// A sensor trim takes the reference the user enters and reads the trim point back; a pair of
// trim points closer than half the span, or the wrong way round, is refused before sending
// (25 kPa entered for both points, say).
TEST_F(CommissionTest, ASensorTrimReadsBackAndRefusesAnImplausibleReferenceBeforeSending)
{
    instrument.Model().SetPressure(0.5);
    const auto lower = Cli({ "trim-sensor", "lower", "0.5" });
    EXPECT_EQ(lower.code, 0) << lower.err;
    EXPECT_EQ(lower.out, "lower-trim: 0 kPa → 0.5 kPa (reference applied 0.5 kPa)\n");
    ASSERT_EQ(Sent(131).size(), 1u);

    const struct {
        std::vector<std::string> args;
        const char* why;
    } refused[] = {
        { { "trim-sensor", "upper", "25" },
            "the upper trim reference 25 kPa and the lower one, 0.5 kPa, must differ by at least 50 kPa (50 % of "
            "span); nothing was sent" },
        { { "trim-sensor", "lower", "1000" }, // the upper trim point, at the sensor's limit
            "the lower trim point must lie below the upper one: 1000 kPa is not below 1000 kPa; nothing was sent" },
        { { "trim-sensor", "lower", "25kPa" }, "trim-sensor: \"25kPa\" is not a reference reading" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args[2]);
        const auto run = Cli(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
    EXPECT_EQ(Sent(130).size() + Sent(131).size(), 1u);

    // 25 kPa applied and entered for both points: the second is refused.
    instrument.Model().SetPressure(25.0);
    EXPECT_EQ(Cli({ "trim-sensor", "lower", "25" }).code, 0);
    const auto upper = Cli({ "trim-sensor", "upper", "25" });
    EXPECT_EQ(upper.code, 2);
    EXPECT_NE(upper.err.find("25 kPa is not below 25 kPa"), std::string::npos) << upper.err;
    EXPECT_TRUE(Sent(130).empty());
}

TEST_F(CommissionTest, ClearingConfigurationChangedIsADeliberateCommandReadBack)
{
    ASSERT_EQ(Cli({ "write", "damping=1" }).code, 0);
    ASSERT_TRUE(instrument.State().configChanged);
    const auto dry = Cli({ "clear-changed", "--dry-run" });
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out, "configuration-changed: set → clear (command 38)\ndry run: nothing was written\n");
    EXPECT_TRUE(Sent(38).empty());

    const auto run = Cli({ "--json", "clear-changed" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
        "{\"dry-run\":false,\"changes\":[{\"item\":\"configuration-changed\",\"before\":\"set\",\"after\":\"clear\","
        "\"note\":\"command 38\"}]}\n");
    EXPECT_EQ(Sent(38).size(), 1u);
    EXPECT_FALSE(instrument.State().configChanged);
    const auto journal = Journal();
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const JournalEntry& e) { return e.command == 38; }));
}

// A dry run of every commissioning write reads and says what it would change, and sends no write.
TEST_F(CommissionTest, ADryRunSendsNoWrite)
{
    const std::vector<std::vector<std::string>> runs {
        { "loop-test", "4", "20", "--dry-run" },
        { "trim-output", "4", "--dry-run" },
        { "trim-output", "20", "--reading", "20.1", "--dry-run" },
        { "trim-sensor", "upper", "100", "--dry-run" },
        { "clear-changed", "--dry-run" },
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        const auto run = Cli(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(run.out.ends_with("\ndry run: nothing was written\n")) << run.out;
        EXPECT_NE(run.out.find(" → "), std::string::npos) << run.out;
    }
    // `write` too: the values as held, and as they would be written.
    const auto write = Cli({ "write", "--dry-run", "unit=bar", "damping=2" });
    EXPECT_EQ(write.code, 0) << write.err;
    EXPECT_EQ(write.out, "unit: kPa → bar (as entered)\ndamping: 0.5 → 2 (as entered)\ndry run: nothing was written\n");
    EXPECT_EQ(WritesReceived(instrument), std::vector<int> {});
    EXPECT_TRUE(Sent(38).empty());
    EXPECT_TRUE(Journal().empty());
}

// Range with its unit and the unit alone, written by name through the parameter table: the
// instrument holds them, `read` shows them, and the journal has each write.
TEST_F(CommissionTest, UnitAndRangeAreWrittenReadBackAndJournalled)
{
    ASSERT_EQ(Cli({ "write", "unit=bar" }).code, 0);
    EXPECT_EQ(Cli({ "read", "unit" }).out, "unit: bar\n");
    // The range's values in kPa; the instrument shows them in its unit.
    ASSERT_EQ(Cli({ "write", "range=0,200,kPa" }).code, 0);
    EXPECT_EQ(Cli({ "read", "unit", "range" }).out, "unit: bar\nrange: upper=2 lower=0 unit=bar\n");
    std::vector<std::string> written;
    for (const JournalEntry& e : Journal())
        written.push_back(e.parameter + " " + e.sent + " " + e.response);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(Journal()[0].command, 44);
    EXPECT_EQ(Journal()[1].command, 35);
    for (const std::string& line : written)
        EXPECT_TRUE(line.ends_with(" done")) << line;
}

} // namespace
} // namespace lw::test
