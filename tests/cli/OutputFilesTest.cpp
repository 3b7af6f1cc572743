#include "FullDisk.h"
#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

// The files loopwise-cli writes, as a script runs it against hart-sim on a pseudo-terminal: on a
// full disk (a file size limit on the program), through a symbolic link, and when a check is
// stopped by SIGTERM.
namespace lw::test {
namespace {

namespace fs = std::filesystem;

// One kind of file the program writes: the arguments that write it to `file` (and the bench's
// lines for a check), how the file begins when it is written, and a disk size it does not fit.
struct FileKind {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string begins;
    rlim_t tooSmall;
};

// hart-sim's pressure is 25 kPa on a 0..100 kPa range: the point passes.
const FileKind kKinds[] = {
    { "configuration", { "config", "save", "FILE" }, "", "{\n  \"format\": \"loopwise-configuration\"", 1024 },
    { "points", { "calibrate", "--samples", "1", "--csv", "FILE" }, "25,25\n", "phase,percent,reference,", 100 },
#ifdef LOOPWISE_CLI_WRITES_PDF
    { "certificate", { "calibrate", "--samples", "1", "--csv", "OTHER", "--pdf", "FILE" }, "25,25\n", "%PDF", 4096 },
#endif
};

std::vector<std::string> Command(
    const HartSimProcess& sim, const FileKind& kind, const std::string& file, const std::string& other)
{
    std::vector<std::string> args { LOOPWISE_CLI_PATH, "--port", sim.LinkPath() };
    for (const std::string& a : kind.args)
        args.push_back(a == "FILE" ? file : a == "OTHER" ? other : a);
    return args;
}

// A disk that fills up while the file is written: the file already there stays byte for byte,
// nothing is left beside it, the reason is the system's and the exit code is 5. The certificate
// runs out of room after the points are written whole, which are kept.
TEST(OutputFiles, AFullDiskKeepsTheFileThereSaysWhyAndExitsFive)
{
    HartSimProcess sim(HART_SIM_PATH, { "--answer-at-once" });
    ASSERT_TRUE(sim.WaitForLink());
    for (const FileKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        const std::string file = folder.Path("out"), other = folder.Path("other.csv");
        const std::string previous = std::string("the previous ") + kind.what + "\n";
        folder.Put("out", previous);
        const ProgramRun run = RunProgram(Command(sim, kind, file, other), kind.input, kind.tooSmall);
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_NE(run.err.find("cannot write " + file + ": File too large\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("result: PASS"), std::string::npos) << run.out;
        EXPECT_EQ(folder.Read("out"), previous);
        const bool certificate = kind.begins == "%PDF";
        const std::vector<std::string> names
            = certificate ? std::vector<std::string> { "other.csv", "out" } : std::vector<std::string> { "out" };
        EXPECT_EQ(folder.Names(), names);
        if (certificate) {
            EXPECT_TRUE(folder.Read("other.csv").starts_with("phase,")) << folder.Read("other.csv");
        }
    }
}

// A symbolic link at the output path stays, and the file it names is the one written.
TEST(OutputFiles, ASymbolicLinkAtThePathStaysAndTheFileItNamesIsWritten)
{
    HartSimProcess sim(HART_SIM_PATH, { "--answer-at-once" });
    ASSERT_TRUE(sim.WaitForLink());
    for (const FileKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        fs::create_directory(folder.Path("kept"));
        folder.Put("kept/out", "the previous file\n");
        fs::create_symlink("kept/out", folder.Path("link"));
        const ProgramRun run
            = RunProgram(Command(sim, kind, folder.Path("link"), folder.Path("other.csv")), kind.input);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(folder.Path("link")));
        EXPECT_TRUE(folder.Read("kept/out").starts_with(kind.begins)) << folder.Read("kept/out").substr(0, 80);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path("kept")), {}), 1);
    }
}

// SIGTERM while the check waits for the bench's next line: the points measured are written,
// marked INCOMPLETE in the CSV and the certificate, with the reference as the bench wrote it.
TEST(OutputFiles, SigtermWhileACheckWaitsKeepsThePointsMeasured)
{
    HartSimProcess sim(HART_SIM_PATH, {});
    ASSERT_TRUE(sim.WaitForLink());
    ScratchFolder folder;
    const std::string csv = folder.Path("points.csv"), pdf = folder.Path("certificate.pdf");
    std::vector<std::string> args { LOOPWISE_CLI_PATH, "--port", sim.LinkPath(), "calibrate", "--samples", "1", "--csv",
        csv };
#ifdef LOOPWISE_CLI_WRITES_PDF
    args.insert(args.end(), { "--pdf", pdf });
#endif
    ChildProgram cli(args);
    cli.Input("20,25\n20,25.000125\n");
    ASSERT_TRUE(cli.WaitForOutput("as-found 20% reference 25.000125 pv 25 "));
    cli.Signal(SIGTERM);
    // The input stays open until the program has ended: its end would complete the check.
    EXPECT_TRUE(cli.WaitForOutput("\nresult: "));
    const ProgramRun run = cli.Finish();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_TRUE(run.out.ends_with("\nresult: INCOMPLETE: stopped at point 3: interrupted by SIGTERM\n")) << run.out;
    EXPECT_NE(run.err.find("loopwise-cli: calibrate: interrupted by SIGTERM\n"), std::string::npos) << run.err;

    const std::string points = folder.Read("points.csv");
    EXPECT_NE(points.find("\nas-found,20,25,kPa,25,"), std::string::npos) << points;
    EXPECT_NE(points.find("\nas-found,20,25.000125,kPa,25,"), std::string::npos) << points;
    EXPECT_TRUE(points.ends_with(",PASS\nINCOMPLETE: stopped at point 3: interrupted by SIGTERM\n")) << points;

#ifdef LOOPWISE_CLI_WRITES_PDF
    const ProgramRun text = RunProgram({ "/usr/bin/pdftotext", "-layout", pdf, "-" }, "");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* expected :
        { "INCOMPLETE: stopped at point 3: interrupted by SIGTERM", "Overall result: INCOMPLETE", "25.000125" })
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
#endif
}

} // namespace
} // namespace lw::test
