/*
 * Runs the command-line program in-process against a simulated multidrop line of three
 * instruments, at polling addresses 0, 5 and 63. The fixture makes a scratch folder and builds a
 * fresh ForwardingPort onto the same `line_` for each `Cli` call, so instrument state carries from
 * one run to the next. Each test saves the instrument at address 0 to a file, then restores that
 * file to the instrument at address 5. The tests then check the instrument's state, the plan and
 * the progress text.
 */
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropConfigs.h"
#include "MultidropPort.h"
#include "PackedAscii.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

// A file saved from one instrument of a multidrop line, restored to another of the same type,
// on virtual time: the identity stays unless asked for on its own.
namespace lw::test {
namespace {

// Result of one in-process run; `code` stays -1 until it is filled from RunCli.
struct Outcome {
    int code = -1;
    std::string out, err;
};

class IdentityRestore : public ::testing::Test {
protected:
    IdentityRestore()
    {
        // mkdtemp rewrites the X's in place, so the pattern has to be a writable array rather than
        // a string literal.
        char pattern[] = "/tmp/loopwise-identity-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    // Removes the folder together with every file the tests saved into it.
    ~IdentityRestore() override { std::filesystem::remove_all(dir_); }

    // Each call prepends the program name and `--port line`. The factory ignores the port name and
    // wraps `line_`, so every run opens its own port onto the same instruments.
    Outcome Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "loopwise-cli", "--port", "line" });
        const CliPlatform platform { clock_,
            [&](const std::string&) { return std::make_unique<ForwardingPort>(line_); } };
        std::ostringstream out, err;
        const int code = RunCli(args, out, err, platform);
        return { code, out.str(), err.str() };
    }
    // Model(1) is the second entry of kAddresses, the instrument answering at polling address 5.
    TransmitterState& AtFive() { return line_.Model(1).State(); }

    VirtualClock clock_;
    static constexpr int kAddresses[] = { 0, 5, 63 };
    // Declared after `clock_` because members are built in declaration order and the line takes
    // the clock.
    MultidropPort line_ { clock_, MultidropConfigs(kAddresses) };
    std::string dir_;
};

TEST_F(IdentityRestore, YesWritesTheConfigurationButNotTheIdentityOfAnotherInstrument)
{
    const std::string file = dir_ + "/pt-0.json";
    // The file holds instrument 0's configuration and its identity (tag PT-0, polling address 0).
    ASSERT_EQ(Cli({ "--address", "0", "config", "save", file }).code, 0);
    AtFive().damping = 3.0f; // a difference that is configuration
    ASSERT_FALSE(AtFive().loopCurrentEnabled); // multidrop: held at 4 mA

    // Without --with-identity only the configuration is written, so damping is the single change
    // reported.
    const Outcome yes = Cli({ "--address", "5", "config", "restore", file, "--yes" });
    ASSERT_EQ(yes.code, 0) << yes.err;
    EXPECT_EQ(yes.out, "damping: done\n");
    EXPECT_NE(yes.err.find("its identity is not written (--with-identity writes it); kept: tag PT-5 (file: PT-0), "
                           "polling address 5 (file: 0)\n"),
        std::string::npos)
        << yes.err;
    EXPECT_EQ(AtFive().pollingAddress, 5);
    EXPECT_EQ(UnpackAscii(AtFive().tag), "PT-5    ");
    EXPECT_FALSE(AtFive().loopCurrentEnabled);
    // Back to the file's 0.5, the value read from instrument 0, replacing the 3.0 set above.
    EXPECT_FLOAT_EQ(AtFive().damping, 0.5f);
    // The instrument the file came from is left as it was.
    EXPECT_EQ(line_.Model(0).State().pollingAddress, 0);

    // Compare says first whose file it is; the identity differences remain, so it finds some.
    const Outcome compare = Cli({ "--address", "5", "config", "compare", file });
    EXPECT_EQ(compare.code, 6);
    // rfind(text, 0) == 0 holds only when the notice is the very first thing compare prints.
    EXPECT_EQ(compare.out.rfind("the file was saved from another instrument of this type (device ID 4660; this one: "
                                "4665): a restore leaves its polling address, tags and burst settings unless "
                                "--with-identity\n",
                  0),
        0u)
        << compare.out;
    EXPECT_NE(compare.out.find("the change counters are of two instruments"), std::string::npos) << compare.out;
}

TEST_F(IdentityRestore, WithIdentityThePlanSaysWhereItWillAnswerAndTheLoopCurrentModeStays)
{
    const std::string file = dir_ + "/pt-0.json";
    ASSERT_EQ(Cli({ "--address", "0", "config", "save", file }).code, 0);

    // Without --yes this is a dry run: it prints the plan and writes nothing.
    const Outcome plan = Cli({ "--address", "5", "config", "restore", file, "--with-identity" });
    ASSERT_EQ(plan.code, 0) << plan.err;
    EXPECT_NE(plan.out.find("  command 6 (Write Polling Address): polling address 5 → 0: the instrument will answer "
                            "at 0, where another instrument answers (long address 1a7c001234); its loop current mode "
                            "stays: fixed at 4 mA\n"),
        std::string::npos)
        << plan.out;
    EXPECT_NE(plan.out.find("tag PT-5 → PT-0: the instrument will be found by tag PT-0, no longer by PT-5\n"),
        std::string::npos)
        << plan.out;
    EXPECT_EQ(AtFive().pollingAddress, 5); // a dry run

    // An address where nobody answers is said as such.
    line_.Model(0).State().pollingAddress = 9;
    // Instrument 0 has just moved to 9, so nothing answers at 0 and the plan says so. It is put
    // back at 0 right after.
    const Outcome none = Cli({ "--address", "5", "config", "restore", file, "--with-identity" });
    EXPECT_NE(none.out.find("polling address 5 → 0: the instrument will answer at 0, no instrument answered at 0 just "
                            "now"),
        std::string::npos)
        << none.out;
    line_.Model(0).State().pollingAddress = 0;

    // Both flags together write the identity as well, and each write is reported on standard error
    // under "restore:".
    const Outcome moved = Cli({ "--address", "5", "config", "restore", file, "--yes", "--with-identity" });
    ASSERT_EQ(moved.code, 0) << moved.err;
    EXPECT_NE(moved.err.find("restore: command 6 (Write Polling Address): polling address 5 → 0"), std::string::npos)
        << moved.err;
    // Now at 0, the address instrument 0 also holds, with instrument 0 still there.
    EXPECT_EQ(AtFive().pollingAddress, 0);
    EXPECT_EQ(UnpackAscii(AtFive().tag), "PT-0    ");
    // Moved to 0, it still holds 4 mA: it does not add its current to the others'.
    EXPECT_FALSE(AtFive().loopCurrentEnabled);
}

} // namespace
} // namespace lw::test
