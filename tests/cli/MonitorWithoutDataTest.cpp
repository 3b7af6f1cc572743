#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "JsonReader.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// loopwise-cli monitor on virtual time against an instrument that answers some cycles with
// replies that carry no data. It only reads: the program's data home (ConfigRestoreTest.cpp)
// keeps any journal out of the user's folder.
namespace lw::test {
namespace {

// Before each command 1 request: in the cycles listed (counted from 1), command 1 or command 2
// is answered with response code 0 and nothing after the status bytes.
class DatalessCycles : public ForwardingPort {
public:
    DatalessCycles(SimulatedPort& port, std::set<int> withoutPv, std::set<int> withoutCurrent)
        : ForwardingPort(port)
        , port_(port)
        , withoutPv_(std::move(withoutPv))
        , withoutCurrent_(std::move(withoutCurrent))
    {
    }
    int Write(const std::uint8_t* data, std::size_t count) override
    {
        std::size_t at = 0;
        while (at < count && data[at] == 0xFF)
            ++at;
        if (at + 6 < count && (data[at] & 0x80) != 0 && data[at + 6] == 1) {
            ++cycle_;
            auto& refused = port_.State().refusedCommands;
            refused.clear();
            if (withoutPv_.contains(cycle_))
                refused[1] = 0;
            if (withoutCurrent_.contains(cycle_))
                refused[2] = 0;
        }
        return ForwardingPort::Write(data, count);
    }

private:
    SimulatedPort& port_;
    std::set<int> withoutPv_, withoutCurrent_;
    int cycle_ = 0;
};

struct MonitorRun {
    int code = -1;
    std::string out, err;
};

MonitorRun Monitor(const std::vector<std::string>& options, std::set<int> withoutPv, std::set<int> withoutCurrent)
{
    VirtualClock clock;
    SimulatedPort port(clock);
    const CliPlatform platform { clock,
        [&](const std::string&) { return std::make_unique<DatalessCycles>(port, withoutPv, withoutCurrent); } };
    std::vector<std::string> args { "loopwise-cli", "--port", "sim", "monitor", "--count", "4" };
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int code = RunCli(args, out, err, platform);
    return { code, out.str(), err.str() };
}

TEST(CliMonitor, ACycleWithoutDataWritesNoRowAndTheCountGoesOn)
{
    const std::string cycle1 = "loopwise-cli: monitor: cycle 1: reply without data, no row written\n";
    const std::string cycle3 = "loopwise-cli: monitor: cycle 3: reply without data, no row written\n";
    // Cycle 1 lacks the PV, cycle 3 the loop current: rows for cycles 2 and 4 only.
    for (const auto& options :
        { std::vector<std::string> { "--csv" }, std::vector<std::string> { "--json" }, std::vector<std::string> {} }) {
        SCOPED_TRACE(options.empty() ? "text" : options.front());
        const MonitorRun run = Monitor(options, { 1 }, { 3 });
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, cycle1 + cycle3);
        EXPECT_EQ(run.out.find("unit 0"), std::string::npos) << run.out;
        if (options.empty()) {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
            continue;
        }
        if (options.front() == "--csv") {
            std::istringstream lines(run.out);
            std::vector<std::string> rows;
            for (std::string line; std::getline(lines, line);)
                rows.push_back(line);
            ASSERT_EQ(rows.size(), 3u) << run.out;
            EXPECT_EQ(rows[0], "time_s,pv,unit,current_ma,percent,utc");
            for (std::size_t i = 1; i < rows.size(); ++i)
                EXPECT_NE(rows[i].find(",25,kPa,8.0000,25.000"), std::string::npos) << rows[i];
            continue;
        }
        // Still one JSON list, the first row without a comma before it.
        JsonError error;
        const auto list = ReadJson(run.out, &error);
        ASSERT_TRUE(list && list->Elements()) << error.Text() << "\n" << run.out;
        ASSERT_EQ(list->Elements()->size(), 2u);
        for (const JsonValue& row : *list->Elements())
            EXPECT_EQ(*row.Member("current_ma")->Number(), 8.0);
    }

    // Every reply with its data: four rows, exit 0.
    const MonitorRun whole = Monitor({ "--csv" }, {}, {});
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 5) << whole.out;
}

} // namespace
} // namespace lw::test
