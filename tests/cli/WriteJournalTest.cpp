// The write journal: each write recorded before it goes and again when it is over, whoever
// stops the program in between; rotation shared safely between programs; a journal that
// cannot be written fails the run with the system's reason.
#include "WriteJournal.h"
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"
#include "WriteWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace lw::test {
namespace {

class WriteJournalTest : public ::testing::Test {
protected:
    WriteJournalTest()
    {
        char pattern[] = "/tmp/loopwise-journal-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        if (const char* before = std::getenv("XDG_DATA_HOME"))
            dataHomeBefore_ = before;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    // The other tests of this program keep the data folder they set up.
    ~WriteJournalTest() override
    {
        if (dataHomeBefore_)
            ::setenv("XDG_DATA_HOME", dataHomeBefore_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir_);
    }

    int Cli(SimulatedPort& port, std::vector<std::string> args, int atWrite = 0,
        AtWrite::Then then = AtWrite::Then::Kill, std::string* err = nullptr)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "sim" });
        const CliPlatform platform { clock_, [&](const std::string&) -> std::unique_ptr<SerialPort> {
                                        if (atWrite > 0)
                                            return std::make_unique<AtWrite>(port, atWrite, then);
                                        return std::make_unique<ForwardingPort>(port);
                                    } };
        std::ostringstream out, errors;
        const int code = RunCli(args, out, errors, platform);
        if (err != nullptr)
            *err = errors.str();
        return code;
    }
    VirtualClock clock_;
    std::string dir_;
    std::optional<std::string> dataHomeBefore_;
};

// Killed at each write of a restore in turn: every write the instrument received has its line,
// the one it was killed at marked as not known whether written; those before are done.
TEST_F(WriteJournalTest, ARestoreKilledAtAnyWriteLeavesALineForEveryWriteReceived)
{
    const std::string file = dir_ + "/pt-101.json";
    {
        SimulatedPort port(clock_);
        ASSERT_EQ(Cli(port, { "config", "save", file }), 0);
    }
    // Three writes: damping (34), tag and descriptor (18), message (17).
    const std::vector<std::string> changes { "write", "damping=2", "tag=PT-9", "message=CHANGED", "descriptor=OTHER" };
    int killed = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        SimulatedPort port(clock_);
        ASSERT_EQ(Cli(port, changes), 0);
        std::filesystem::remove(WriteJournal::DefaultPath());
        port.ClearWrites();
        try {
            Cli(port, { "config", "restore", file, "--yes" }, killAt);
        } catch (const Killed&) {
            ++killed;
        }
        const auto received = WritesReceived(port);
        const auto entries = WriteJournal::ReadEntries(WriteJournal::DefaultPath());
        ASSERT_EQ(entries.size(), received.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].command, received[i]);
            const bool last = i + 1 == entries.size() && killed == killAt;
            EXPECT_EQ(entries[i].response, last ? WriteJournal::kNoOutcome : "done");
        }
        if (killed < killAt)
            break; // the restore ran through: every write has been a point to kill it at
    }
    EXPECT_EQ(killed, 3);
}

// The outcomes in the three words a restore also uses; a journal of an earlier version (one
// line per write, no id) still reads.
TEST_F(WriteJournalTest, OutcomesAreDoneRefusedOrNotKnown)
{
    SimulatedPort port(clock_);
    ASSERT_EQ(Cli(port, { "write", "damping=2" }), 0);
    ASSERT_EQ(Cli(port, { "write", "damping=100" }), 1);
    ASSERT_EQ(Cli(port, { "write", "damping=3" }, 1, AtWrite::Then::Silence), 3);
    std::ofstream(WriteJournal::DefaultPath(), std::ios::app)
        << "{\"time\":\"2025-01-02T03:04:05Z\",\"long-address\":\"1a7c001234\",\"command\":34,\"command-name\":\"x\","
           "\"parameter\":\"damping\",\"before\":null,\"sent\":\"damping=1\",\"response-code\":0,\"response\":\"done\"}"
           "\n";

    const auto entries = WriteJournal::ReadEntries(WriteJournal::DefaultPath());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].response, "done");
    EXPECT_EQ(entries[1].response, "refused: Passed parameter too large.");
    EXPECT_EQ(entries[2].response, WriteJournal::kNoReply);
    EXPECT_EQ(entries[2].responseCode, std::nullopt);
    EXPECT_EQ(entries[3].sent, "damping=1");
    std::ifstream in(WriteJournal::DefaultPath());
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(in), {}, '\n'), 7) << "an intent and an outcome per write";
}

// Four programs' journals rotating the same file at a small size: no line is lost, whichever
// program moves the file aside.
TEST_F(WriteJournalTest, RotationBetweenProgramsLosesNoLine)
{
    const std::string path = dir_ + "/shared/journal.jsonl";
    constexpr int kWriters = 4;
    constexpr int kLines = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            WriteJournal journal(path, 4000); // the file and its .1 hold every line written here
            JournalEntry entry;
            entry.time = "2026-12-13T10:00:00Z";
            entry.longAddress = "1a7c001234";
            entry.command = 34;
            entry.parameter = "damping";
            entry.response = "done";
            for (int i = 0; i < kLines; ++i) {
                entry.sent = "writer " + std::to_string(w) + " line " + std::to_string(i);
                if (!journal.Append(entry))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Lines from the end back: each rotation moved a whole file aside, so the newest lines of
    // every writer are all there, in each writer's own order.
    const auto entries = WriteJournal::ReadEntries(path);
    std::vector<int> last(kWriters, kLines);
    std::size_t unreadable = 0;
    WriteJournal::ReadEntries(path, &unreadable);
    EXPECT_EQ(unreadable, 0u);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        int w = 0, i = 0;
        ASSERT_EQ(std::sscanf(it->sent.c_str(), "writer %d line %d", &w, &i), 2);
        EXPECT_EQ(i, last[static_cast<std::size_t>(w)] - 1) << it->sent << ": a line between is missing";
        last[static_cast<std::size_t>(w)] = i;
    }
}

// A journal that cannot be written (its folder's place taken by a file): the CLI says why in
// the system's words and fails the run, unless it was told to keep none.
TEST_F(WriteJournalTest, AJournalThatCannotBeWrittenFailsTheRunWithTheReason)
{
    std::ofstream(dir_ + "/loopwise-tool") << "not a folder";
    SimulatedPort port(clock_);
    std::string err;
    EXPECT_EQ(Cli(port, { "write", "damping=2" }, 0, AtWrite::Then::Kill, &err), kExitFile);
    EXPECT_NE(err.find("Not a directory"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "said once: " << err;
    EXPECT_FLOAT_EQ(port.State().damping, 2.0f) << "the write itself went";
    EXPECT_EQ(Cli(port, { "--no-journal", "write", "damping=3" }, 0, AtWrite::Then::Kill, &err), kExitDone);
    EXPECT_EQ(err, "");
}

} // namespace
} // namespace lw::test
