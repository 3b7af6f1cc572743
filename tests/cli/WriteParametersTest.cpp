/*
 * Runs the command-line program in-process through a Cli helper and compares its exit code,
 * standard output and standard error as text. One test writes each parameter on a fresh simulated
 * instrument and reads it back. Another feeds bad entries, expects the exact refusal lines and
 * checks that no command reached the instrument. A third builds blank-separated name lists from
 * the parameter tables and checks them against each other, against the help output, and against
 * passages cut out of the manual source and the README by Passage and Listed.
 */
#include "CliItems.h"
#include "CliRunner.h"
#include "CliSession.h"
#include "ConfigParameters.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

// write takes every parameter a restore writes, with the window's checks; read, write, the
// configuration file and the manual take their names from the parameter table. On virtual time
// against the simulated instrument.
namespace lw::test {
namespace {

// code starts at -1 and out and err start empty, but Cli always fills all three from the run.
struct CliResult {
    int code = -1;
    std::string out, err;
};

// Each call makes a new platform whose factory wraps the same SimulatedPort, so what one call
// writes is still there for the next call on that port.
CliResult Cli(VirtualClock& clock, SimulatedPort& port, std::vector<std::string> args)
{
    // "--no-journal" keeps these runs from writing a journal; the global options go before the
    // caller's subcommand and its arguments.
    args.insert(args.begin(), { "loopwise-cli", "--port", "sim", "--no-journal" });
    // The factory captures `port` by reference, so the port must outlive the RunCli call.
    const CliPlatform platform { clock, [&](const std::string&) { return std::make_unique<ForwardingPort>(port); } };
    std::ostringstream out, err;
    const int code = RunCli(args, out, err, platform);
    return { code, out.str(), err.str() };
}

TEST(CliWriteParameters, EveryRestoredParameterIsWrittenAndReadsBackEqual)
{
    const struct {
        const char* entry;
        const char* name; // read back by this name
        const char* readBack; // a line, or part of one, of what read shows
        // Only polling-address changes the address: after "polling-address=5" the instrument
        // answers at 5, so the read-back passes "--address 5".
        const char* address = "0"; // where the instrument answers afterwards
    } cases[] = {
        { "unit=bar", "unit", "unit: bar\n" },
        { "range=10,200.5,kPa", "range", "range: upper=200.5 lower=10 unit=kPa\n" },
        { "transfer-function=1", "transfer-function", "transfer-function: 1\n" },
        { "damping=2.5", "damping", "damping: 2.5\n" },
        { "cutoff=5", "cutoff", "cutoff: 5\n" },
        { "tag=PT-7", "tag", "tag: PT-7\n" },
        { "descriptor=LINE 4", "descriptor", "descriptor: LINE 4\n" },
        { "date=2025-03-09", "date", "date: 2025-03-09\n" },
        { "message=HELLO THERE", "message", "message: HELLO THERE\n" },
        { "assembly=42", "assembly", "assembly: 42\n" },
        { "long-tag=Line 4 pump", "long-tag", "long-tag: Line 4 pump\n" },
        { "alarm-direction=1", "alarm-direction", "alarm-direction: 1\n" },
        { "alarm-current=3.7,21.5", "alarm-current", "alarm-current: alarm-low=3.7 alarm-high=21.5\n" },
        { "saturation-current=3.9,20.75", "saturation-current",
            "saturation-current: saturation-low=3.9 saturation-high=20.75\n" },
        { "display=2", "display", "display: 2\n" },
        { "out= -10 , 50,L/s", "out", "out-unit=L/s out-lower=-10 out-upper=50\n" },
        { "polling-address=5", "polling-address", "polling-address: 5\n", "5" },
        { "burst-command=3", "burst-command", "burst-command: 3\n" },
        { "burst-mode=1", "burst-mode", "burst-mode: 1\n" },
        { "write-protect=1", "write-protect", "write-protect: 1\n" },
    };
    // Names with a case; checked against ConfigParameters at the end, so a table entry that gains
    // no case here fails the test.
    std::set<std::string> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A fresh clock and instrument per case, so one case's write cannot make a later case's
        // "before" check fail or pass.
        VirtualClock clock;
        SimulatedPort port(clock);
        const CliResult before = Cli(clock, port, { "read", c.name });
        ASSERT_EQ(before.code, 0) << before.err;
        // Without this, a read-back that matched the simulator's starting value would pass even if
        // write did nothing.
        ASSERT_EQ(before.out.find(c.readBack), std::string::npos) << "the instrument holds it already";

        const CliResult write = Cli(clock, port, { "write", c.entry });
        EXPECT_EQ(write.code, 0) << write.err;
        const CliResult read = Cli(clock, port, { "--address", c.address, "read", c.name });
        EXPECT_EQ(read.code, 0) << read.err;
        EXPECT_NE(read.out.find(c.readBack), std::string::npos) << read.out;
        covered.insert(c.name);
    }
    // ConfigParameters is the set a restore writes, so this ties write's coverage to restore.
    for (const ConfigParameter& p : ConfigParameters())
        EXPECT_TRUE(covered.contains(std::string(p.name))) << "no write case for " << p.name;
}

TEST(CliWriteParameters, BadValuesAreRefusedWithTheWindowsWordsAndNothingIsSent)
{
    const struct {
        std::vector<std::string> entries;
        // nullptr stands for the notWritable message; a refusal with "\n" in it expects one error
        // line per part.
        const char* refusal; // every line, without the program's name
    } cases[] = {
        { { "unit=furlong" }, "Invalid unit, please check!" },
        { { "range=100,0,kPa" }, "Lower range value must be below the upper range value!" },
        { { "range=0,100" }, "write: range takes LOWER,UPPER,UNIT, not \"0,100\"" },
        { { "range=0,100,kPa,1" }, "write: range takes LOWER,UPPER,UNIT, not \"0,100,kPa,1\"" },
        { { "range=0,100,m3/h" }, "Unknown range unit!" },
        { { "range=0,1e39,kPa" }, "Invalid upper range value!" },
        { { "transfer-function=2" }, "Invalid transfer function code! (limits: 0 to 1)" },
        { { "cutoff= " }, "Please enter data first!" },
        { { "cutoff=nan" }, "Set low cutoff% failed!" },
        { { "alarm-direction=2" }, "Invalid alarm code! (allowed: 0, 1, 239)" },
        { { "alarm-current=3.4,21" }, "Low alarm current out of range! (limits: 3.5 to 8 mA)" },
        { { "alarm-current=,21" }, "Please enter data!" },
        { { "saturation-current=3.8,23" }, "高点饱和电流超范围! (limits: 16 to 22 mA)" },
        { { "display=4" }, "Invalid display code! (limits: 0 to 3)" },
        { { "out=0,100,kPa" }, "Unknown OUT unit!" },
        { { "out=0,,L/s" }, "Please enter OUT URV!" },
        { { "polling-address=64" }, "Enter Addr: H5:0~15; H7:0~63." },
        { { "polling-address=5x" }, "Invalid polling address!" },
        { { "burst-command=0" }, "Invalid burst command! (limits: 1 to 3)" },
        { { "burst-mode=2" }, "Invalid burst mode! (limits: 0 to 1)" },
        { { "write-protect=-1" }, "Invalid protect code! (limits: 0 to 1)" },
        { { "date=2025-13" }, "date: expected year-month-day, such as 2026-12-13, not \"2025-13\"" },
        { { "assembly=16777216" }, "Assembly out of range: 0~16777215!" },
        { { "pv=3" }, nullptr },
        // Every refusal is told, and a good entry beside them is not sent either.
        { { "tag=OK", "damping=x", "display=9" }, "Invalid damping value!\nInvalid display code! (limits: 0 to 3)" },
    };
    // The expected list of writable names, in the parameter table's order; "pv" is not among them.
    const std::string notWritable
        = "write: no value named \"pv\" (writable: unit range transfer-function damping cutoff tag descriptor date "
          "message assembly long-tag alarm-direction alarm-current saturation-current display out polling-address "
          "burst-command burst-mode write-protect)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.front());
        VirtualClock clock;
        SimulatedPort port(clock);
        std::vector<std::string> args { "write" };
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        const CliResult result = Cli(clock, port, args);
        // Every refusal, whatever the parameter, ends the run with exit code 2.
        EXPECT_EQ(result.code, 2);
        std::string expected;
        // Example: "Invalid damping value!\nInvalid display code! (limits: 0 to 3)" becomes two
        // lines, each starting "loopwise-cli: " and ending in a newline.
        std::istringstream lines(c.refusal != nullptr ? c.refusal : notWritable);
        for (std::string line; std::getline(lines, line);)
            expected += "loopwise-cli: " + line + "\n";
        EXPECT_EQ(result.err, expected);
        // An empty command list shows the entries were all checked before anything was sent; in
        // the mixed case even the good "tag=OK" is held back.
        EXPECT_TRUE(port.Commands().empty()) << port.Commands().size() << " commands sent";
    }
}

// A paragraph of a hand-written text: from `start` to the first `end` after it, with the manual's
// escapes and line breaks taken out.
std::string Passage(const std::string& path, const std::string& start, const std::string& end)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The manual source writes hyphens as "\-"; turning them into "-" lets names like long-tag
    // match the table.
    std::string all = std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");
    // Newlines become blanks so a list wrapped over several lines compares as one line.
    all = std::regex_replace(all, std::regex("\n"), " ");
    const auto from = all.find(start);
    if (from == std::string::npos)
        return "(\"" + start + "\" not found in " + path + ")";
    const auto to = all.find(end, from + start.size());
    // When `end` is not found, `to` is npos and the length wraps to a huge count, so substr takes
    // the rest of the text.
    return all.substr(from + start.size(), to - from - start.size());
}

std::string Listed(std::string_view blankSeparated)
{
    std::string out(blankSeparated);
    // For example "unit range tag" becomes "unit, range, tag", the form the manual and README use.
    return std::regex_replace(out, std::regex(" "), ", ");
}

TEST(CliWriteParameters, EveryListOfNamesIsTheParameterTables)
{
    std::string all, writable, restored;
    // Names are joined with single blanks in table order, with no blank before the first, matching
    // ReadableNames and WritableNames.
    for (const Parameter& p : Parameters()) {
        all += (all.empty() ? "" : " ") + std::string(p.name);
        if (p.Writable())
            writable += (writable.empty() ? "" : " ") + std::string(p.name);
        if (p.restored)
            restored += (restored.empty() ? "" : " ") + std::string(p.name);
    }
    std::string readItems, config;
    for (const ReadItem& item : ReadItems())
        readItems += (readItems.empty() ? "" : " ") + std::string(item.name);
    for (const ConfigParameter& p : ConfigParameters())
        config += (config.empty() ? "" : " ") + std::string(p.name);
    EXPECT_EQ(readItems, all);
    EXPECT_EQ(ReadableNames(), all);
    EXPECT_EQ(WritableNames(), writable);
    EXPECT_EQ(config, restored);
    // A restore writes nothing that a write typed by hand could not.
    EXPECT_EQ(config, writable);

    VirtualClock clock;
    SimulatedPort port(clock);
    const CliResult readHelp = Cli(clock, port, { "read", "--help" });
    // The trailing "\n" makes the whole help list match, not just a leading part of it.
    EXPECT_NE(readHelp.out.find("one or more of: " + all + "\n"), std::string::npos) << readHelp.out;
    const CliResult writeHelp = Cli(clock, port, { "write", "--help" });
    EXPECT_NE(writeHelp.out.find("NAME one of: " + writable + "\n"), std::string::npos) << writeHelp.out;

    // LOOPWISE_SOURCE_DIR is joined to the literal at compile time, so the paths point into the
    // source tree, not the build tree.
    const std::string manual = LOOPWISE_SOURCE_DIR "/packaging/loopwise-cli.h2m";
    // In the manual a list ends at the first "." after its lead-in; in the README at the first
    // ";".
    EXPECT_EQ(Passage(manual, "Reads values by name: ", "."), Listed(all));
    EXPECT_EQ(Passage(manual, "Writes values by name: ", "."), Listed(writable));
    const std::string readme = LOOPWISE_SOURCE_DIR "/README.md";
    EXPECT_EQ(Passage(readme, "`read` takes ", ";"), Listed(all));
    EXPECT_EQ(Passage(readme, "`write` takes ", ";"), Listed(writable));
}

} // namespace
} // namespace lw::test
