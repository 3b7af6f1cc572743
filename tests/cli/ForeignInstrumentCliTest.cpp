// read, write and the configuration commands against instruments of other makers on virtual
// time: the transmitter maker's commands never reach them, and each item refused says why.
#include "CliItems.h"
#include "CliRunner.h"
#include "CliSession.h"
#include "CommandClass.h"
#include "ForwardingPort.h"
#include "JsonReader.h"
#include "Parameters.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace lw::test {
namespace {

// Exit code starts at -1, which no run of the command line returns, so a result that was never
// filled in shows up as a failure.
struct CliResult {
    int code = -1;
    std::string out, err;
};

// One instrument of another maker: a trace label, the identity the simulated port answers with,
// and the maker text each refusal must name.
struct Foreign {
    const char* what;
    TransmitterConfig config;
    const char* madeBy;
};

// Only the four identity fields are set; every other field keeps the default of TransmitterConfig.
TransmitterConfig ForeignConfig(int revision, std::uint8_t manufacturer, std::uint8_t deviceType, std::uint16_t code)
{
    TransmitterConfig config;
    config.universalRevision = revision;
    config.manufacturerId = manufacturer;
    config.deviceType = deviceType;
    config.manufacturerCode = code;
    return config;
}

// One universal revision 5 and one revision 7 instrument; the expected maker text is 0x0026 for
// the first, its manufacturer id with a code of 0, and 0x00F9 for the second, its manufacturer
// code.
const Foreign kForeign[] = {
    { "HART 5", ForeignConfig(5, 0x26, 0x07, 0), "manufacturer 0x0026" },
    { "HART 7", ForeignConfig(7, 0x5A, 0xFD, 0x00F9), "manufacturer 0x00F9" },
};

// A value `write` takes for each writable parameter.
const std::pair<const char*, const char*> kEntries[] = {
    { "unit", "bar" },
    { "range", "10,200.5,kPa" },
    { "transfer-function", "1" },
    { "damping", "2.5" },
    { "cutoff", "5" },
    { "tag", "PT-7" },
    { "descriptor", "LINE 4" },
    { "date", "2025-03-09" },
    { "message", "HELLO THERE" },
    { "assembly", "42" },
    { "long-tag", "Line 4 pump" },
    { "alarm-direction", "1" },
    { "alarm-current", "3.7,21.5" },
    { "saturation-current", "3.9,20.75" },
    { "display", "2" },
    { "out", "-10,50,L/s" },
    { "polling-address", "0" },
    { "burst-command", "3" },
    { "burst-mode", "0" },
    { "write-protect", "0" },
};

// Each test gets its own temporary folder, removed with everything in it when the fixture is
// destroyed, and one virtual clock shared by every run in that test.
class ForeignInstrumentCli : public ::testing::Test {
protected:
    ForeignInstrumentCli()
    {
        char pattern[] = "/tmp/loopwise-foreign-XXXXXX";
        // mkdtemp rewrites the trailing X's of the pattern in place, so the pattern has to be a
        // writable array rather than a string literal.
        dir_ = ::mkdtemp(pattern);
    }
    ~ForeignInstrumentCli() override { std::filesystem::remove_all(dir_); }

    // Each time the command line opens a port it gets a fresh ForwardingPort onto the same
    // SimulatedPort, so the instrument's state and its log of commands carry over from one run to
    // the next.
    CliResult Cli(SimulatedPort& port, std::vector<std::string> args)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "sim", "--no-journal" });
        const CliPlatform platform { clock_,
            [&](const std::string&) -> std::unique_ptr<SerialPort> { return std::make_unique<ForwardingPort>(port); } };
        std::ostringstream out, err;
        const int code = RunCli(args, out, err, platform);
        return { code, out.str(), err.str() };
    }
    // Keeps only the device-specific commands, each number once; an empty set means no such
    // command ever reached the instrument.
    static std::set<int> MakerCommandsReceived(const SimulatedPort& port)
    {
        std::set<int> out;
        for (const int command : port.Commands())
            if (CommandClassOf(command) == CommandClass::DeviceSpecific)
                out.insert(command);
        return out;
    }
    // The exact line the command line writes for one refused item, newline included, so several
    // refusals can be joined and compared with the whole of standard error.
    static std::string Refusal(const std::string& item, int command, const char* madeBy)
    {
        return "loopwise-cli: " + item + ": Command " + std::to_string(command)
            + " is specific to Ostravelle instruments; this instrument is made by " + madeBy + "\n";
    }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }

    VirtualClock clock_;
    std::string dir_;
};

TEST_F(ForeignInstrumentCli, EveryReadAndWriteItemOnlyWithCommandsTheInstrumentTakes)
{
    for (const Foreign& f : kForeign) {
        SCOPED_TRACE(f.what);
        SimulatedPort port(clock_, f.config);
        for (const ReadItem& item : ReadItems()) {
            SCOPED_TRACE(std::string(item.name));
            const CliResult read = Cli(port, { "read", std::string(item.name) });
            // Whether a read is refused follows only from the class of the item's command; every
            // other read may fail in the instrument's own words but must not be a usage error.
            if (CommandClassOf(item.command) == CommandClass::DeviceSpecific) {
                EXPECT_EQ(read.code, 2);
                EXPECT_EQ(read.out, "");
                EXPECT_EQ(read.err, Refusal("read " + std::string(item.name), item.command, f.madeBy));
            } else {
                // Read, or refused by the instrument in its own words.
                EXPECT_NE(read.code, 2) << read.err;
            }
        }
        for (const auto& [name, value] : kEntries) {
            SCOPED_TRACE(name);
            const Parameter& p = *FindParameter(name);
            // Counted before the run, so the check below proves the refused write sent exactly one
            // request and nothing else.
            const auto writesBefore = port.Commands().size();
            const CliResult write = Cli(port, { "write", std::string(name) + "=" + value });
            if (p.MakerSpecific()) {
                EXPECT_EQ(write.code, 2);
                // A maker-specific parameter is refused by its write command, so the dereference
                // relies on every such parameter having one.
                EXPECT_EQ(write.err, Refusal("write", *p.writeCommand, f.madeBy) + "loopwise-cli: nothing written\n");
                // Only the identity was asked.
                EXPECT_EQ(port.Commands().size(), writesBefore + 1);
            } else {
                EXPECT_NE(write.code, 2) << write.err;
            }
        }
        // Checked once per instrument, after every read and write, so no device-specific command
        // slipped through anywhere in the loop.
        EXPECT_EQ(MakerCommandsReceived(port), std::set<int> {});
    }
}

TEST_F(ForeignInstrumentCli, AMixedListReadsTheRestAsValidJsonAndWritesNothing)
{
    const Foreign& f = kForeign[1];
    SimulatedPort port(clock_, f.config);
    // tag and damping are readable; cutoff and version are not, so the run still exits 2 but
    // prints the readable values.
    const CliResult read = Cli(port, { "--json", "read", "tag", "cutoff", "damping", "version" });
    EXPECT_EQ(read.code, 2);
    // The refusals come in the order the items were listed, 218 for cutoff before 172 for version.
    EXPECT_EQ(read.err, Refusal("read cutoff", 218, f.madeBy) + Refusal("read version", 172, f.madeBy));
    JsonError error;
    const auto json = ReadJson(read.out, &error);
    ASSERT_TRUE(json) << read.out;
    ASSERT_NE(json->Member("tag"), nullptr) << read.out;
    ASSERT_NE(json->Member("damping"), nullptr) << read.out;
    EXPECT_EQ(json->Member("cutoff"), nullptr);

    const float damping = port.State().damping;
    // One refusable item makes the whole write fail before sending, so damping=7 is not written
    // either, as the unchanged damping shows.
    const CliResult write = Cli(port, { "write", "damping=7", "cutoff=5" });
    EXPECT_EQ(write.code, 2);
    EXPECT_EQ(write.err, Refusal("write", 219, f.madeBy) + "loopwise-cli: nothing written\n");
    EXPECT_EQ(port.State().damping, damping);

    // raw is refused on the command number alone, before the data bytes are sent.
    const CliResult raw = Cli(port, { "raw", "227", "0600f9" });
    EXPECT_EQ(raw.code, 2);
    EXPECT_EQ(raw.err, Refusal("raw", 227, f.madeBy));
    EXPECT_EQ(MakerCommandsReceived(port), std::set<int> {});
}

TEST_F(ForeignInstrumentCli, ConfigurationsHoldAndRestoreOnlyWhatTheInstrumentTakes)
{
    // A configuration of the transmitter maker's instrument, made to look as if saved from the
    // foreign one: it holds the maker's parameters too.
    SimulatedPort maker(clock_);
    // Saved from the maker's own instrument in its default configuration, so the file holds the
    // maker's parameters.
    ASSERT_EQ(Cli(maker, { "config", "save", File("maker.json") }).code, 0);
    std::ifstream in(File("maker.json"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without cutoff in the file, the restore below would have no maker parameter to refuse.
    ASSERT_NE(text.find("\"cutoff\""), std::string::npos);
    for (const Foreign& f : kForeign) {
        SCOPED_TRACE(f.what);
        SimulatedPort port(clock_, f.config);
        const CliResult save = Cli(port, { "config", "save", File("foreign.json") });
        ASSERT_EQ(save.code, 0) << save.err;
        std::ifstream saved(File("foreign.json"));
        const std::string held((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        // Each restorable parameter appears in the foreign instrument's saved file exactly when it
        // is not maker-specific.
        for (const Parameter& p : RestoredParameters())
            EXPECT_EQ(held.find("\"" + std::string(p.name) + "\"") != std::string::npos, !p.MakerSpecific()) << p.name;

        std::string foreignFile = text;
        // Only the first occurrence is replaced; a failed ASSERT inside the lambda returns only
        // from the lambda, so the test records the failure and goes on.
        const auto replace = [&](const std::string& from, const std::string& to) {
            const auto at = foreignFile.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            foreignFile.replace(at, from.size(), to);
        };
        replace("\"manufacturer\": 90", "\"manufacturer\": " + std::to_string(f.config.manufacturerId));
        replace("\"device-type\": 124", "\"device-type\": " + std::to_string(f.config.deviceType));
        replace("\"universal-revision\": 7", "\"universal-revision\": " + std::to_string(f.config.universalRevision));
        // The maker's date bytes mean another date in another maker's order: the file leaves the
        // date out (the restore of dates in each order has its own tests).
        const auto date = foreignFile.find("{ \"name\": \"date\"");
        ASSERT_NE(date, std::string::npos);
        // Deletes from the date entry through its newline, which removes the whole entry only
        // while each entry sits on one line.
        foreignFile.erase(date, foreignFile.find('\n', date) + 1 - date);
        std::ofstream(File("patched.json")) << foreignFile;
        // Set apart from the value in the file, so the restore has a real write to make and
        // report.
        port.State().damping = 9.0f; // something the restore has to write
        // --yes makes the restore write; without it the restore is only a dry run.
        const CliResult restore = Cli(port, { "config", "restore", File("patched.json"), "--yes" });
        // The refused cutoff is reported on standard error while the remaining parameters are
        // still restored.
        EXPECT_NE(restore.err.find("restore: not written: cutoff: Command 219 is specific to Ostravelle instruments; "
                                   "this instrument is made by "
                      + std::string(f.madeBy)),
            std::string::npos)
            << restore.err;
        EXPECT_NE(restore.out.find("damping: done"), std::string::npos) << restore.out << restore.err;
        EXPECT_EQ(MakerCommandsReceived(port), std::set<int> {});
    }
}

} // namespace
} // namespace lw::test
