/*
 * Drives loopwise-cli in-process through RunCli, with a CliPlatform whose port factory wraps a
 * SimulatedPort owned by the test. Each run of the tool opens a fresh connection to the same
 * instrument, so the instrument's state carries from one command to the next. Each test checks the
 * exit code, the exact standard output and error text, and what reached the instrument through
 * Requests() and WritesReceived(). Configuration files go into a directory made for each test,
 * while the write journal lives under one data home shared by the whole file, and each fixture
 * test starts by deleting that journal. WithWire builds damaged files by editing a parsed saved
 * configuration and serialising it again, and the last test drives WriteJournal directly, without
 * the tool.
 */
#include "CliRunner.h"
#include "CliSession.h"
#include "Configuration.h"
#include "ForwardingPort.h"
#include "HexText.h"
#include "PackedAscii.h"
#include "SimulatedPort.h"
#include "TemporaryDataHome.h"
#include "WriteJournal.h"
#include "WriteWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// config save/compare/restore and the journal on virtual time against the simulated instrument.
namespace lw::test {
namespace {

// One instance at namespace scope, shared by every test here. Only the fixture's constructor
// removes its journal file, so the rotation test's files under Dir() are not cleared by it.
TemporaryDataHome gDataHome;

// What one run of the tool returned and printed. The tests compare out and err as whole strings or
// search them, so a change of wording in the tool shows up here.
struct CliResult {
    int code = -1;
    std::string out, err;
};

class ConfigRestore : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of pattern in place and returns it, so dir_ holds the real
    // directory name. The journal is removed here so each test counts only its own writes:
    // EveryCliWriteAndRestoreWriteIsJournaled expects no journal after a save and exactly three
    // entries after that.
    ConfigRestore()
    {
        char pattern[] = "/tmp/loopwise-config-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::remove(gDataHome.JournalPath());
    }
    // Removes the saved and hand-made configuration files together with their directory. The
    // journal under gDataHome is left for the next constructor to delete.
    ~ConfigRestore() override { std::filesystem::remove_all(dir_); }

    // With silenceAfterWrites = n the instrument answers n writes, and AtWrite is given n + 1, the
    // write from which it stays silent. ACommunicationFailureInTheMiddleSaysWhatWasWritten passes
    // 1, so damping is answered and the tag write gets no reply. Below zero, requests pass
    // straight through a ForwardingPort.
    CliResult Cli(SimulatedPort& port, std::vector<std::string> args, int silenceAfterWrites = -1)
    {
        // The program name and --port sim come first, as the tool parses argv. The factory ignores
        // the name it is given and always wraps port.
        args.insert(args.begin(), { "loopwise-cli", "--port", "sim" });
        // The lambda captures port and silenceAfterWrites by reference; that holds because
        // platform and the RunCli call both end before Cli returns. Each run gets a new wrapper,
        // while the SimulatedPort and clock_ outlive it.
        const CliPlatform platform { clock_, [&](const std::string&) -> std::unique_ptr<SerialPort> {
                                        if (silenceAfterWrites >= 0)
                                            return std::make_unique<AtWrite>(
                                                port, silenceAfterWrites + 1, AtWrite::Then::Silence);
                                        return std::make_unique<ForwardingPort>(port);
                                    } };
        std::ostringstream out, err;
        const int code = RunCli(args, out, err, platform);
        return { code, out.str(), err.str() };
    }
    std::string File(const std::string& name = "pt-101.json") const { return dir_ + "/" + name; }
    // A temporary ofstream truncates and writes the file, and closes it at the end of the
    // statement, before the next Cli call reads it.
    void Put(const std::string& name, const std::string& text) const { std::ofstream(File(name)) << text; }
    VirtualClock clock_;
    std::string dir_;
};

// A round trip on one instrument: save, compare equal, change three parameters, compare and find
// them, restore, then compare equal again.
TEST_F(ConfigRestore, SaveChangeThreeCompareRestoreCompareNone)
{
    SimulatedPort port(clock_);
    const CliResult save = Cli(port, { "config", "save", File() });
    ASSERT_EQ(save.code, 0) << save.err;
    // 20 is the count of parameters the tool saves from the simulated instrument.
    EXPECT_EQ(save.out, "saved 20 parameters to " + File() + "\n");
    // Nothing else is left beside the file (the temporary name was renamed).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

    const CliResult same = Cli(port, { "config", "compare", File() });
    ASSERT_EQ(same.code, 0) << same.err;
    EXPECT_NE(same.out.find("0 differences; the change counter has not moved"), std::string::npos) << same.out;

    ASSERT_EQ(Cli(port, { "write", "damping=2", "tag=PT-9", "message=CHANGED BY HAND" }).code, 0);

    // Exit 6 means differences were found. The first line says the file's device ID, 4660, is this
    // instrument's own.
    const CliResult changed = Cli(port, { "config", "compare", File() });
    ASSERT_EQ(changed.code, 6) << changed.err; // differences found
    EXPECT_EQ(
        changed.out.substr(0, changed.out.find('\n')), "the file was saved from this instrument (device ID 4660)");
    EXPECT_NE(changed.out.find("damping              0.5 s"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("2 s"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("tag                  PT-101"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("CHANGED BY HAND"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("3 differences; the change counter moved since the file was saved"), std::string::npos)
        << changed.out;
    // The same comparison as JSON: one object per difference with its file and instrument values,
    // then the same-instrument and counter-moved flags.
    const CliResult json = Cli(port, { "--json", "config", "compare", File() });
    EXPECT_NE(json.out.find("{\"differences\":[{\"parameter\":\"damping\",\"file\":\"0.5 s\",\"instrument\":\"2 s\"},"
                            "{\"parameter\":\"tag\""),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("],\"same-instrument\":true,\"counter-moved\":true}"), std::string::npos) << json.out;

    // Without --yes the plan is shown, old → new, and nothing written: a dry run that did its job.
    const std::size_t before = WritesReceived(port).size();
    // Exit 0 here: the plan goes to stdout and the notice that nothing was written goes to stderr.
    const CliResult asked = Cli(port, { "config", "restore", File() });
    EXPECT_EQ(asked.code, 0);
    EXPECT_NE(
        asked.out.find("  command 34 (Write Primary Variable Damping Value): damping 2 s → 0.5 s\n"), std::string::npos)
        << asked.out;
    EXPECT_EQ(asked.err, "loopwise-cli: restore: nothing written (--yes writes these)\n");
    EXPECT_EQ(WritesReceived(port).size(), before);

    // With --yes only the three changed parameters are written, in the order damping (34), tag
    // (18), message (17). The done lines follow the same order.
    const CliResult restore = Cli(port, { "config", "restore", File(), "--yes" });
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(restore.out, "damping: done\ntag: done\nmessage: done\n");
    const auto writes = WritesReceived(port);
    ASSERT_EQ(writes.size(), before + 3);
    EXPECT_EQ(std::vector<int>(writes.end() - 3, writes.end()), (std::vector<int> { 34, 18, 17 }));

    const CliResult none = Cli(port, { "config", "compare", File() });
    EXPECT_NE(none.out.find("0 differences"), std::string::npos) << none.out;
    // A second restore finds no difference and prints that instead of a plan.
    EXPECT_EQ(Cli(port, { "config", "restore", File(), "--yes" }).out,
        "nothing to write: the instrument holds the file's values\n");
}

TEST_F(ConfigRestore, RefusedWithoutWritingForProtectionAnotherTypeAndAnotherSerial)
{
    SimulatedPort saved(clock_);
    ASSERT_EQ(Cli(saved, { "config", "save", File() }).code, 0);

    // 0x7D is 125, one above the file's device type 124. Damping is set to 3 so that a write would
    // be due if the type were accepted.
    SimulatedPort otherType(clock_, { .deviceType = 0x7D });
    otherType.State().damping = 3.0f;
    const CliResult type = Cli(otherType, { "config", "restore", File(), "--yes" });
    // Exit 1, and WritesReceived stays empty: the type check comes before any write.
    EXPECT_EQ(type.code, 1);
    EXPECT_EQ(type.err,
        "loopwise-cli: restore: the file is for another device type (manufacturer 90, device type 124; the "
        "instrument: manufacturer 90, device type 125): nothing written\n");
    EXPECT_TRUE(WritesReceived(otherType).empty());

    SimulatedPort protectedOne(clock_);
    protectedOne.State().damping = 3.0f;
    // Same type and ID as the file, so only the write-protect flag keeps damping from being
    // written.
    protectedOne.State().writeProtected = 1;
    const CliResult protect = Cli(protectedOne, { "config", "restore", File(), "--yes" });
    EXPECT_EQ(protect.code, 1);
    EXPECT_EQ(protect.err, "loopwise-cli: restore: the instrument is write-protected: nothing written\n");
    EXPECT_TRUE(WritesReceived(protectedOne).empty());

    // Another instrument of the same type: asked first, written with --yes.
    SimulatedPort sibling(clock_, { .deviceId = 0x004321 });
    // 0x004321 is 17185, and the file's 4660 is 0x1234; these are the two numbers the message
    // below names.
    sibling.State().damping = 3.0f;
    const CliResult ask = Cli(sibling, { "config", "restore", File() });
    EXPECT_EQ(ask.code, 0); // a dry run
    EXPECT_NE(ask.err.find("saved from another instrument of this type (device ID 4660; this one: 17185); nothing "
                           "written (--yes writes to it)"),
        std::string::npos)
        << ask.err;
    EXPECT_TRUE(WritesReceived(sibling).empty());
    // With --yes the one difference is written, and damping returns to the saved 0.5.
    const CliResult yes = Cli(sibling, { "config", "restore", File(), "--yes" });
    EXPECT_EQ(yes.code, 0) << yes.err;
    EXPECT_EQ(yes.out, "damping: done\n");
    EXPECT_FLOAT_EQ(sibling.State().damping, 0.5f);
}

TEST_F(ConfigRestore, ACommunicationFailureInTheMiddleSaysWhatWasWritten)
{
    SimulatedPort port(clock_);
    ASSERT_EQ(Cli(port, { "config", "save", File() }).code, 0);
    ASSERT_EQ(Cli(port, { "write", "damping=2", "tag=PT-9", "message=CHANGED" }).code, 0);

    // The first write (damping) is answered; the instrument falls silent from the second on.
    const CliResult restore = Cli(port, { "config", "restore", File(), "--yes" }, 1);
    // Exit 3 for the lost reply. Stdout has one line per attempted write, and stderr sorts every
    // planned write into written, unknown and not written.
    EXPECT_EQ(restore.code, 3);
    EXPECT_EQ(restore.out, "damping: done\ntag: no reply: not known whether written\n");
    EXPECT_EQ(restore.err,
        "loopwise-cli: restore: stopped: no reply from the instrument\n"
        "loopwise-cli: restore: written: damping\n"
        "loopwise-cli: restore: no reply: not known whether written: tag\n"
        "loopwise-cli: restore: not written: message\n");
    // Damping was answered before the silence, so the instrument holds 0.5 again.
    EXPECT_FLOAT_EQ(port.State().damping, 0.5f);
    // The last write the instrument took is 18, the tag: it reached the instrument, but no reply
    // came back.
    EXPECT_EQ(WritesReceived(port).back(), 18); // the message was never sent
}

TEST_F(ConfigRestore, BadFilesAreRefusedWithLineAndReasonBeforeAnythingIsSent)
{
    SimulatedPort port(clock_);
    ASSERT_EQ(Cli(port, { "config", "save", File() }).code, 0);
    std::ifstream in(File());
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string future = good;
    // 19 is the length of "schema-version": 1, so only the version digit changes. The saved file
    // must spell the key with exactly that spacing for find to locate it.
    future.replace(future.find("\"schema-version\": 1"), 19, "\"schema-version\": 2");

    // In the binary case, "\x7F" and "ELF" are separate literals because a hex escape would
    // otherwise swallow the E and F. The length 9 keeps both trailing NUL bytes in the string.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        { "truncated.json", good.substr(0, good.size() / 2), "a text in quotes does not end" },
        { "future.json", future, "line 3: schema version 2 is unknown to this tool (it reads version 1)" },
        { "binary.json",
            std::string("\x7F"
                        "ELF\x02\x01\x01\0\0",
                9),
            "line 1: expected a value, found byte 0x7F" },
        { "empty.json", "", "line 1: expected a value, found the end of the file" },
    };
    // Each bad file is written and then restored with --yes. The run must exit 2, name the path
    // and the reason on stderr, and send no request beyond the count taken before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.text);
        const std::size_t sent = port.Requests().size();
        const CliResult run = Cli(port, { "config", "restore", File(c.name), "--yes" });
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(File(c.name) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; nothing sent\n"), std::string::npos) << run.err;
        EXPECT_EQ(port.Requests().size(), sent);
    }
    // A file that cannot be read at all is a local file problem, not a usage error.
    EXPECT_EQ(Cli(port, { "config", "compare", dir_ + "/missing.json" }).code, 5);
}

// A file saved by an earlier release restores as it did, and the same values save the same.
TEST_F(ConfigRestore, AFileOfAnEarlierReleaseRestoresAndSavesAgainTheSame)
{
    // LOOPWISE_SOURCE_DIR is pasted onto the literal. A file that fails to open reads as empty,
    // which the ASSERT below stops on.
    std::ifstream in(LOOPWISE_SOURCE_DIR "/tests/cli/data/saved-by-1.0.4.json");
    const std::string earlier((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(earlier.empty());
    Put("earlier.json", earlier);
    SimulatedPort port(clock_);

    const CliResult restore = Cli(port, { "config", "restore", File("earlier.json"), "--yes" });
    ASSERT_EQ(restore.code, 0) << restore.err;
    // A new simulated instrument differs from that file in three parameters, so three writes are
    // done.
    EXPECT_EQ(restore.out, "damping: done\ntag: done\nassembly: done\n");
    const CliResult read = Cli(port, { "read", "tag", "damping", "assembly" });
    EXPECT_EQ(read.out, "tag: PT-42\ndamping: 1.5\nassembly: 77\n");

    ASSERT_EQ(Cli(port, { "config", "save", File("again.json") }).code, 0);
    std::ifstream again(File("again.json"));
    const std::string saved((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    // Only the text from the parameters key onward is compared; whatever comes before it in either
    // file is left out.
    const auto parameters = [](const std::string& text) { return text.substr(text.find("  \"parameters\": [")); };
    EXPECT_EQ(parameters(saved), parameters(earlier));
}

// The file with the bytes of a wire field ("damping", "upper", ...; the first parameter with such
// a field) replaced, its readable value written from them as a save would.
std::string WithWire(const std::string& text, const std::string& field, const std::string& hex)
{
    // ParseConfiguration reports a failure through error, which the EXPECT prints.
    std::string error;
    auto config = ParseConfiguration(text, &error);
    EXPECT_TRUE(config) << error;
    for (ParameterValue& value : config->parameters) {
        // Fields() lists the parameter's wire fields in the same order as value.wire, so index i
        // names wire[i].
        const auto pairs = value.parameter->Fields();
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].read == field) {
                value.wire[i] = *HexToBytes(hex);
                return ConfigurationJson(*config);
            }
    }
    // A field name that no parameter has fails the test and returns the text unchanged.
    ADD_FAILURE() << "no wire field " << field;
    return text;
}

TEST_F(ConfigRestore, ValuesNoWriteMayCarryAreRefusedByNameAndNothingIsSent)
{
    SimulatedPort port(clock_);
    ASSERT_EQ(Cli(port, { "config", "save", File() }).code, 0);
    std::ifstream in(File());
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A difference that would pass: with any refused value it is not sent either.
    port.State().damping = 3.0f;

    // For two-at-once the tool names range before damping, although damping is edited first, so
    // the expected order is the tool's and not the edit's. reason is set only for the file that
    // does not read.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> wire;
        std::vector<std::string> refusals; // after "restore: refused: "; none: the file does not read
        const char* reason = nullptr;
    } cases[] = {
        { "nan-damping", { { "damping", "7fc00000" } }, { "damping: Invalid damping value!" } },
        { "infinite-upper", { { "upper", "7f800000" } }, { "range: Invalid upper range value!" } },
        { "minus-infinite-lower", { { "lower", "ff800000" } }, { "range: Invalid lower range value!" } },
        { "inverted-range", { { "upper", "c2c80000" } },
            { "range: Lower range value must be below the upper range value!" } },
        { "empty-range", { { "upper", "00000000" } },
            { "range: Lower range value must be below the upper range value!" } },
        { "alarm-current-below-limit", { { "alarm-low", "40000000" } },
            { "alarm-current: Low alarm current out of range! (limits: 3.5 to 8 mA)" } },
        { "unknown-display-code", { { "display", "09" } }, { "display: Invalid display code! (limits: 0 to 3)" } },
        { "unknown-unit", { { "unit", "fe" } }, { "unit: Invalid unit, please check!" } },
        { "two-at-once", { { "damping", "ff800000" }, { "upper", "c2c80000" } },
            { "range: Lower range value must be below the upper range value!", "damping: Invalid damping value!" } },
        { "overlong-tag", { { "tag", "00000000000000" } }, {}, "\"tag\" must be 6 bytes as hex digits" },
    };
    // Each case starts from the good file, applies its edits one after another, and runs twice, as
    // a dry run and with --yes. Both runs must exit 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = good;
        for (const auto& [field, hex] : c.wire)
            text = WithWire(text, field, hex);
        const std::string name = std::string(c.name) + ".json";
        Put(name, text);
        std::string refused;
        for (const auto& line : c.refusals)
            refused += "loopwise-cli: restore: refused: " + line + "\n";
        for (const bool yes : { false, true }) {
            SCOPED_TRACE(yes ? "--yes" : "dry run");
            std::vector<std::string> args { "config", "restore", File(name) };
            if (yes)
                args.push_back("--yes");
            // Reads may be sent before a refusal, so only the unreadable file is held to no
            // requests at all. The others are held to no writes.
            const std::size_t requests = port.Requests().size();
            const CliResult run = Cli(port, args);
            EXPECT_EQ(run.code, 2);
            if (c.reason != nullptr) {
                EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
                EXPECT_EQ(port.Requests().size(), requests); // refused before the port was opened
                continue;
            }
            // Stderr must be exactly the refusal lines followed by the summary line, with nothing
            // else.
            EXPECT_EQ(run.err,
                refused + "loopwise-cli: restore: nothing written: the file holds values no write may carry\n");
            // The dry run still shows its plan, the valid damping difference included.
            EXPECT_EQ(run.out.find("would write:\n") == 0, !yes) << run.out;
            EXPECT_EQ(run.out.find("command 34") != std::string::npos, !yes) << run.out;
            // WritesReceived covers the port's whole life, and only the save came before, so every
            // case in both modes together must leave it empty.
            EXPECT_TRUE(WritesReceived(port).empty());
        }
    }
    // The instrument ends as the test left it: damping 3.0 and upper range 100.
    EXPECT_FLOAT_EQ(port.State().damping, 3.0f);
    EXPECT_DOUBLE_EQ(port.State().upperRange, 100.0);
}

// Refused entries: exit 2, the field's limit in words, nothing on the wire, the instrument as it was.
TEST_F(ConfigRestore, WriteTypedByHandPassesTheSameChecks)
{
    SimulatedPort port(clock_);
    // Ten parameters are read before and after the refused writes. The two outputs must match
    // exactly, so no refused entry changed any of them.
    const std::vector<std::string> everything { "read", "tag", "descriptor", "date", "message", "long-tag",
        "alarm-current", "polling-address", "transfer-function", "damping", "assembly" };
    // The suffix of the message error. The table's expectation stops before it because the loop
    // compares only a prefix, and the full text is checked after the loop.
    const std::string packed = " (at most 32 characters, each one of A to Z, 0 to 9, space and "
                               "!\"#$%&'()*+,-./:;<=>?@[\\]^_)";
    const struct {
        std::vector<std::string> entries;
        const char* err;
    } refused[] = {
        // A text longer than its field was cut short before; now it is refused whole.
        { { "tag=PT-101-EXTRA" }, "loopwise-cli: Tag too long: at most 8 characters!\n" },
        { { "descriptor=A DESCRIPTOR OF 17" }, "loopwise-cli: Descriptor too long: at most 16 characters!\n" },
        { { "long-tag=" + std::string(33, 'L') }, "loopwise-cli: Long tag too long: at most 32 characters!\n" },
        { { "long-tag=PT\u0100" },
            "loopwise-cli: Long tag character not allowed! (at most 32 characters, each a Latin-1 character)\n" },
        { { "message=TEMP\u00c9RATURE" }, "loopwise-cli: Please check for invalid characters of Message!" },
        { { "damping=nan", "assembly=-1" },
            "loopwise-cli: Invalid damping value!\nloopwise-cli: Assembly out of range: 0~16777215!\n" },
        { { "alarm-current=2,21" }, "loopwise-cli: Low alarm current out of range! (limits: 3.5 to 8 mA)\n" },
        { { "transfer-function=2" }, "loopwise-cli: Invalid transfer function code! (limits: 0 to 1)\n" },
        { { "polling-address=64" }, "loopwise-cli: Enter Addr: H5:0~15; H7:0~63.\n" },
        // A date the calendar does not have, or not a date at all.
        { { "date=2025-13-45" }, "loopwise-cli: date: 2025-13-45 is no date: the month lies from 1 to 12\n" },
        { { "date=2025-02-29" },
            "loopwise-cli: date: 2025-02-29 is no date: the day lies from 1 to 28 in that month\n" },
        { { "date=1899-12-31" }, "loopwise-cli: date: 1899-12-31 is no date: the year lies from 1900 to 2155\n" },
        { { "date=2026-12-13x" },
            "loopwise-cli: date: expected year-month-day, such as 2026-12-13, not \"2026-12-13x\"\n" },
    };
    const CliResult before = Cli(port, everything);
    ASSERT_EQ(before.code, 0) << before.err;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.entries.front());
        std::vector<std::string> args { "write" };
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        const std::size_t requests = port.Requests().size();
        const CliResult run = Cli(port, args);
        EXPECT_EQ(run.code, 2);
        // Only the start of stderr is compared, so a limits suffix after the expected text is not
        // checked here.
        EXPECT_EQ(run.err.substr(0, std::string(c.err).size()), c.err);
        EXPECT_EQ(port.Requests().size(), requests); // refused before the port was opened
    }
    EXPECT_EQ(Cli(port, everything).out, before.out);
    EXPECT_EQ(Cli(port, { "write", "message=TEMP\u00c9RATURE" }).err,
        "loopwise-cli: Please check for invalid characters of Message!" + packed + "\n");

    // Blanks after the last character fill the field anyway; lower case is raised, and said.
    const std::size_t writes = WritesReceived(port).size();
    // 2024-02-29 is accepted because 2024 is a leap year, unlike the 2025 date refused above.
    const CliResult run
        = Cli(port, { "write", "tag=pt-9    ", "long-tag=" + std::string(32, 'L') + "   ", "date=2024-02-29" });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err,
        "loopwise-cli: write: tag: the instrument keeps upper case only: \"pt-9    \" is written as \"PT-9    \"\n");
    // The three entries arrive at the instrument as two writes.
    EXPECT_EQ(WritesReceived(port).size(), writes + 2);
    // The tag is stored packed. Unpacked, it reads back raised to upper case with its four blanks
    // kept.
    EXPECT_EQ(UnpackAscii(port.State().tag), "PT-9    ");
    EXPECT_EQ(Cli(port, { "read", "date" }).out, "date: 2024-02-29\n");
}

TEST_F(ConfigRestore, EveryCliWriteAndRestoreWriteIsJournaled)
{
    SimulatedPort port(clock_);
    ASSERT_EQ(Cli(port, { "config", "save", File() }).code, 0);
    EXPECT_FALSE(std::filesystem::exists(gDataHome.JournalPath())); // reads are not journaled
    ASSERT_EQ(Cli(port, { "write", "damping=2" }).code, 0);
    ASSERT_EQ(Cli(port, { "write", "damping=100" }).code, 1); // refused by the instrument: journaled too
    ASSERT_EQ(Cli(port, { "config", "restore", File(), "--yes" }).code, 0);

    const auto entries = WriteJournal::ReadEntries(gDataHome.JournalPath());
    // Three entries, all for damping by command 34: the write, the refused write, and the
    // restore's one write of the file's 0.5 over the instrument's 2.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.longAddress, "1a7c001234");
        EXPECT_EQ(e.command, 34);
        EXPECT_EQ(e.parameter, "damping");
        // 20 characters is the length of a UTC time such as 2026-12-13T10:00:00Z.
        EXPECT_EQ(e.time.size(), 20u) << e.time;
    }
    EXPECT_EQ(entries[0].before, "damping=0.5 s"); // the CLI write read the damping first
    EXPECT_EQ(entries[0].sent, "damping=2");
    EXPECT_EQ(entries[0].response, "done");
    EXPECT_EQ(entries[1].responseCode, 3);
    EXPECT_EQ(entries[1].response, "refused: Passed parameter too large.");
    EXPECT_EQ(entries[2].before, "damping=2 s"); // the restore read it
    EXPECT_EQ(entries[2].sent, "damping=0.5");
    EXPECT_EQ(entries[2].responseCode, 0);

    const CliResult journal = Cli(port, { "journal" });
    // The listing shows address, command, parameter, before -> sent, and the response; this is the
    // restore's entry.
    EXPECT_EQ(journal.code, 0);
    EXPECT_NE(journal.out.find("  1a7c001234   34  damping  damping=2 s -> damping=0.5  done\n"), std::string::npos)
        << journal.out;
    // The journal needs no port.
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({ "loopwise-cli", "--json", "journal" }, out, err), 0);
    // [{"time":" is ten characters long: the JSON listing is an array of objects, each starting
    // with time.
    EXPECT_EQ(out.str().substr(0, 10), "[{\"time\":\"");
}

// A plain test, so the fixture clears nothing. It writes under its own path inside
// gDataHome.Dir().
TEST(WriteJournalRotation, AFullJournalMovesAsideAndLinesStayWhole)
{
    const std::string path = gDataHome.Dir() + "/rotation/journal.jsonl";
    // 600 bytes is the limit at which the journal moves aside to path.1. Five entries like this
    // one are enough to force that, as the check for path.1 shows.
    WriteJournal journal(path, 600);
    JournalEntry entry { "2026-12-13T10:00:00Z", "1a7c001234", 34, "Write Primary Variable Damping Value", "damping",
        "damping=0.5 s", "damping=2", 0, "done", "" };
    for (int i = 0; i < 5; ++i) {
        entry.sent = "damping=" + std::to_string(i);
        ASSERT_TRUE(journal.Append(entry)) << journal.LastError();
    }
    EXPECT_LE(std::filesystem::file_size(path), 600u);
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    const auto entries = WriteJournal::ReadEntries(path);
    // At least three entries stay readable from path after the move, and the newest is last.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.back().sent, "damping=4");
    // A torn last line (a crash in mid-write) is skipped and counted, not misread.
    std::ofstream(path, std::ios::app) << "{\"time\":\"2026-12-13T10:0";
    // ReadEntries counts the lines it could not read in unreadable and returns the same entries as
    // before the torn line was added.
    std::size_t unreadable = 0;
    EXPECT_EQ(WriteJournal::ReadEntries(path, &unreadable).size(), entries.size());
    EXPECT_EQ(unreadable, 1u);
}

} // namespace
} // namespace lw::test
