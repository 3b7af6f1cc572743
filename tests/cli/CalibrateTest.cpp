#include "CliRunner.h"
#include "CliSession.h"
#include "Format.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdlib.h>
#include <streambuf>
#include <unistd.h>

// loopwise-cli calibrate on virtual time: a bench that sets the pressure before it writes each
// line, as an automated pressure source would.
namespace lw::test {
namespace {

// Hands out one line at a time and calls `before` with the line's index and text just ahead of
// handing it out.
class BenchLines : public std::streambuf {
public:
    BenchLines(std::vector<std::string> lines, std::function<void(std::size_t, const std::string&)> before)
        : lines_(std::move(lines))
        , before_(std::move(before))
    {
    }

protected:
    int_type underflow() override
    {
        if (next_ == lines_.size())
            return traits_type::eof();
        before_(next_, lines_[next_]);
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::string> lines_;
    std::function<void(std::size_t, const std::string&)> before_;
    std::size_t next_ = 0;
    std::string current_;
};

// How a run's bench and files are set up.
struct Bench {
    TransmitterConfig config {};
    std::vector<std::string> options {};
    bool withWriter = true;
    std::string certificateFails {}; // the certificate writer's reason when it fails
    std::string csvPath {}; // the points' file; one of the test's own when empty
    // Called before the line of that index is handed out, with the instrument.
    std::function<void(std::size_t, SimulatedPort&)> atLine {};
};

struct CalibrateRun {
    int code = 0;
    std::string out, err, csv;
    // The certificates the writer was given: path, result, the points and why it is incomplete.
    std::vector<std::string> certificates;
};

CalibrateRun RunCalibrate(std::vector<std::string> lines, Bench bench = {})
{
    VirtualClock clock;
    SimulatedPort instrument(clock, bench.config);
    BenchLines input(std::move(lines), [&](std::size_t index, const std::string& line) {
        if (bench.atLine)
            bench.atLine(index, instrument);
        // The pressure source settles at the line's reference reading (its second number).
        double percent = 0, reference = 0;
        const auto at = line.find_first_of("0123456789-");
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "%lf,%lf", &percent, &reference) == 2) {
            instrument.Model().SetPressure(reference);
            clock.Advance(10000.0);
        }
    });
    std::istream stream(&input);
    CalibrateRun run;
    CliPlatform platform { clock, [&](const std::string&) { return std::make_unique<ForwardingPort>(instrument); } };
    platform.input = &stream;
    if (bench.withWriter)
        platform.writeCertificate = [&](const cal::CalibrationRecord& record, const std::string& path, bool,
                                        std::string& error) {
            run.certificates.push_back(Format("%s %s, %zu points", path.c_str(), std::string(record.Result()).c_str(),
                                           record.asFound.size() + record.asLeft.size())
                + (record.incomplete.empty() ? "" : ", " + record.incomplete));
            error = bench.certificateFails;
            return error.empty();
        };
    // Each test its own file: ctest runs the tests of this program side by side.
    std::string csvPath = bench.csvPath;
    if (csvPath.empty()) {
        csvPath = ::testing::TempDir() + "calibrate-points-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid()) + ".csv";
        std::remove(csvPath.c_str());
    }
    std::vector<std::string> args { "loopwise-cli", "--port", "sim", "calibrate", "--csv", csvPath };
    args.insert(args.end(), bench.options.begin(), bench.options.end());
    std::ostringstream out, err;
    run.code = RunCli(args, out, err, platform);
    run.out = out.str();
    run.err = err.str();
    std::ifstream csv(csvPath);
    run.csv.assign(std::istreambuf_iterator<char>(csv), {});
    if (bench.csvPath.empty())
        std::remove(csvPath.c_str());
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CalibrateCli, BenchLinesAsTheyArriveJudgedWrittenAndTheExitCodeSaysTheResult)
{
    const auto found = RunCalibrate({ "# percent,reference", "0,0", "found,50,50", "100,100" },
        { .config = { .sensorOffsetKPa = 0.5 }, .options = { "--pdf", "cert.pdf", "--technician", "B" } });
    EXPECT_EQ(found.code, 4) << found.err;
    EXPECT_EQ(found.out,
        "as-found 0% reference 0 pv 0.5 (+0.500%) current 4.080 mA ideal 4.000 (+0.500%) FAIL\n"
        "as-found 50% reference 50 pv 50.5 (+0.500%) current 12.080 mA ideal 12.000 (+0.500%) FAIL\n"
        "as-found 100% reference 100 pv 100.5 (+0.500%) current 20.080 mA ideal 20.000 (+0.500%) FAIL\n"
        "result: FAIL\n");
    EXPECT_EQ(found.certificates, std::vector<std::string> { "cert.pdf FAIL, 3 points" });
    EXPECT_NE(found.csv.find("as-found,50,50,kPa,50.5,0,+0.5000,12.0000,12.0800,0,instrument,+0.5000,FAIL\n"),
        std::string::npos)
        << found.csv;

    const auto left = RunCalibrate({ "phase,percent,reference,current_ma", "left,25,25,8.02" });
    EXPECT_EQ(left.code, 0) << left.err;
    EXPECT_NE(left.out.find("as-left 25% reference 25 pv 25 (+0.000%) current 8.020 mA ideal 8.000 (+0.125%) PASS"),
        std::string::npos)
        << left.out;

    // The reference as the bench wrote it, every digit.
    const auto digits = RunCalibrate({ "25,25.000125", "50,50.000" });
    EXPECT_EQ(digits.code, 0) << digits.err;
    EXPECT_NE(digits.out.find("as-found 25% reference 25.000125 pv "), std::string::npos) << digits.out;
    EXPECT_NE(digits.csv.find("\nas-found,25,25.000125,kPa,"), std::string::npos) << digits.csv;
    EXPECT_NE(digits.csv.find("\nas-found,50,50.000,kPa,"), std::string::npos) << digits.csv;
}

// A check that stops before its input ends keeps every point measured: the CSV and the
// certificate hold them marked INCOMPLETE with where and why, the result is never PASS and the
// exit code says what stopped it. The points measured all pass, so only the stop can fail it.
TEST(CalibrateCli, AStoppedCheckKeepsThePointsMeasuredAndSaysWhy)
{
    const std::vector<std::string> bench = { "# percent,reference", "0,0", "50,50", "100,100", "left,50,50" };
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::function<void(std::size_t, SimulatedPort&)> atLine;
        int code;
        std::size_t kept;
        const char* why;
    } cases[] = {
        { "a line that is not a point", { "0,0", "50,50", "100,a hundred", "left,50,50" }, {}, 2, 2,
            "line 3: \"a hundred\" is not a reference reading" },
        { "a reference far from the pressure of its percent", { "0,0", "50,50", "100,25", "left,50,50" }, {}, 2, 2,
            "line 3: the reference 25 kPa is too far from the 100 kPa asked for: it must lie within 10 kPa (10 % of "
            "span) of it; apply the pressure asked for and enter the reading" },
        { "SIGTERM while waiting for the third point", bench,
            [](std::size_t line, SimulatedPort&) {
                if (line == 3)
                    std::raise(SIGTERM);
            },
            128 + SIGTERM, 2, "interrupted by SIGTERM" },
        { "SIGINT while waiting for the last point", bench,
            [](std::size_t line, SimulatedPort&) {
                if (line == 4)
                    std::raise(SIGINT);
            },
            128 + SIGINT, 3, "interrupted by SIGINT" },
        { "the instrument falls silent at the second point", bench,
            [](std::size_t line, SimulatedPort& instrument) {
                if (line == 2)
                    instrument.InjectFault(FaultKind::Silence);
            },
            3, 1, "no reply to command 1 (Read Primary Variable)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = RunCalibrate(c.lines, { .options = { "--pdf", "cert.pdf" }, .atLine = c.atLine });
        EXPECT_EQ(run.code, c.code) << run.err;
        const std::string stopped = Format("stopped at point %zu: ", c.kept + 1) + c.why;
        const auto out = Lines(run.out);
        ASSERT_EQ(out.size(), c.kept + 1) << run.out;
        EXPECT_EQ(out.back(), "result: INCOMPLETE: " + stopped);
        EXPECT_NE(run.err.find(std::string("loopwise-cli: calibrate: ") + c.why + "\n"), std::string::npos) << run.err;
        const auto csv = Lines(run.csv);
        ASSERT_EQ(csv.size(), c.kept + 2) << run.csv;
        for (std::size_t i = 1; i <= c.kept; ++i)
            EXPECT_TRUE(csv[i].ends_with(",PASS")) << csv[i];
        EXPECT_EQ(csv.back(), CsvField("INCOMPLETE: " + stopped));
        EXPECT_EQ(run.certificates,
            std::vector<std::string> { Format("cert.pdf INCOMPLETE, %zu points, ", c.kept) + stopped });
    }
}

// A file that cannot be written: the reason, exit 5, the result not PASS, and the other file
// written all the same. With nothing measured nothing is written, so no file is replaced. A
// folder that is not there is known before anything is measured.
TEST(CalibrateCli, AFileNotWrittenSaysWhyAndTheOtherIsWrittenAllTheSame)
{
    const std::string missing = ::testing::TempDir() + "no-such-folder/points.csv";
    const auto csvFails = RunCalibrate({ "50,50" }, { .options = { "--pdf", "cert.pdf" }, .csvPath = missing });
    EXPECT_EQ(csvFails.code, 5);
    EXPECT_EQ(csvFails.err.substr(csvFails.err.find("loopwise-cli")),
        "loopwise-cli: calibrate: cannot write " + missing + ": the folder " + ::testing::TempDir()
            + "no-such-folder does not exist; nothing sent\n");
    EXPECT_EQ(csvFails.out, "");
    EXPECT_TRUE(csvFails.certificates.empty());

    const auto pdfFails = RunCalibrate({ "50,50" },
        { .options = { "--pdf", "cert.pdf" }, .certificateFails = "cannot write cert.pdf: File too large" });
    EXPECT_EQ(pdfFails.code, 5);
    EXPECT_NE(pdfFails.err.find("loopwise-cli: calibrate: cannot write cert.pdf: File too large\n"), std::string::npos);
    EXPECT_TRUE(pdfFails.out.ends_with("\nresult: INCOMPLETE: cannot write cert.pdf: File too large\n"))
        << pdfFails.out;
    EXPECT_NE(pdfFails.csv.find("\nas-found,50,50,kPa,"), std::string::npos) << pdfFails.csv;

    const std::string kept = ::testing::TempDir() + "calibrate-kept-" + std::to_string(getpid()) + ".csv";
    std::ofstream(kept) << "an earlier check\n";
    const auto nothing = RunCalibrate({ "fifty,50" }, { .options = { "--pdf", "cert.pdf" }, .csvPath = kept });
    EXPECT_EQ(nothing.code, 2);
    EXPECT_EQ(nothing.csv, "an earlier check\n");
    EXPECT_TRUE(nothing.certificates.empty());
    std::remove(kept.c_str());
}

// Typed at a terminal: each wait says what it waits for, and a line not taken is said and asked
// for again instead of ending the check. The simulated instrument stays at 25 kPa throughout.
TEST(CalibrateCli, AtATerminalItSaysWhatItWaitsForAndALineNotTakenIsAskedForAgain)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string name = ::ptsname(terminal);
    const int typist = ::open(name.c_str(), O_RDWR | O_NOCTTY); // the terminal's side stays open throughout
    ASSERT_GE(typist, 0);
    // Typed ahead; the terminal hands the program one line at a time, and Ctrl-D at the end.
    const std::string typed = "25,25\n50,5O\n100,25\n100,100\n\x04";
    ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    const auto run = RunCalibrate({}, { .options = { "--input", name } });
    ::close(typist);
    ::close(terminal);
    EXPECT_EQ(run.code, 4) << run.err;
    const auto out = Lines(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    EXPECT_TRUE(out[0].starts_with("as-found 25% reference 25 pv 25 ")) << out[0];
    EXPECT_TRUE(out[1].starts_with("as-found 100% reference 100 pv 25 ")) << out[1];
    EXPECT_EQ(out[2], "result: FAIL");
    const std::string waiting = "calibrate: waiting for a point, [found|left,]PERCENT,REFERENCE[,CURRENT_MA] (Ctrl-D "
                                "ends the check, Ctrl-C stops it keeping the points measured)";
    auto err = Lines(run.err);
    err.erase(err.begin()); // the instrument and its range
    EXPECT_EQ(err,
        (std::vector<std::string> { waiting, waiting,
            "loopwise-cli: calibrate: line 2 not taken: \"5O\" is not a "
            "reference reading",
            waiting,
            "loopwise-cli: calibrate: line 3 not taken: the reference 25 kPa is too far from the 100 kPa asked for: "
            "it must lie within 10 kPa (10 % of span) of it; apply the pressure asked for and enter the reading",
            waiting, waiting }));
    EXPECT_EQ(Lines(run.csv).size(), 3u) << run.csv;
}

TEST(CalibrateCli, BadLinesAndAMissingPdfWriterAreUsageErrors)
{
    const auto bad = RunCalibrate({ "0,0", "50;fifty" });
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err.substr(bad.err.find("loopwise-cli")),
        "loopwise-cli: calibrate: line 2: \"fifty\" is not a reference reading\n");

    const auto none = RunCalibrate({ "# nothing" });
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no test points in the input"), std::string::npos);

    const auto noPdf = RunCalibrate({ "0,0" }, { .options = { "--pdf", "x.pdf" }, .withWriter = false });
    EXPECT_EQ(noPdf.code, 2);
    EXPECT_NE(noPdf.err.find("this build writes no PDF"), std::string::npos);
}

} // namespace
} // namespace lw::test
