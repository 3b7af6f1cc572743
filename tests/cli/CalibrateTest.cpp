#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <unistd.h>

// loopwise-cli calibrate on virtual time: a bench that sets the pressure before it writes each
// line, as an automated pressure source would.
namespace lw::test {
namespace {

// Hands out one line at a time and calls `before` with the line just ahead of handing it out.
class BenchLines : public std::streambuf {
public:
    BenchLines(std::vector<std::string> lines, std::function<void(const std::string&)> before)
        : lines_(std::move(lines))
        , before_(std::move(before))
    {
    }

protected:
    int_type underflow() override
    {
        if (next_ == lines_.size())
            return traits_type::eof();
        before_(lines_[next_]);
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> before_;
    std::size_t next_ = 0;
    std::string current_;
};

struct CalibrateRun {
    int code = 0;
    std::string out, err, csv;
    std::vector<std::string> certificates; // the paths the writer was given
};

CalibrateRun RunCalibrate(const TransmitterConfig& config, std::vector<std::string> lines,
    std::vector<std::string> options = {}, bool withWriter = true)
{
    VirtualClock clock;
    SimulatedPort instrument(clock, config);
    BenchLines bench(std::move(lines), [&](const std::string& line) {
        // The pressure source settles at the line's reference reading (its second number).
        double percent = 0, reference = 0;
        const auto at = line.find_first_of("0123456789-");
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "%lf,%lf", &percent, &reference) == 2) {
            instrument.Model().SetPressure(reference);
            clock.Advance(10000.0);
        }
    });
    std::istream input(&bench);
    CalibrateRun run;
    CliPlatform platform { clock, [&](const std::string&) { return std::make_unique<ForwardingPort>(instrument); } };
    platform.input = &input;
    if (withWriter)
        platform.writeCertificate
            = [&run](const cal::CalibrationRecord& record, const std::string& path, bool, std::string&) {
                  run.certificates.push_back(path + " " + std::string(cal::Verdict(record.Passed())));
                  return true;
              };
    // Each test its own file: ctest runs the tests of this program side by side.
    const std::string csvPath = ::testing::TempDir() + "calibrate-points-"
        + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid()) + ".csv";
    std::remove(csvPath.c_str());
    std::vector<std::string> args { "loopwise-cli", "--port", "sim", "calibrate", "--csv", csvPath };
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    run.code = RunCli(args, out, err, platform);
    run.out = out.str();
    run.err = err.str();
    std::ifstream csv(csvPath);
    run.csv.assign(std::istreambuf_iterator<char>(csv), {});
    return run;
}

TEST(CalibrateCli, BenchLinesAsTheyArriveJudgedWrittenAndTheExitCodeSaysTheResult)
{
    const auto found = RunCalibrate({ .sensorOffsetKPa = 0.5 },
        { "# percent,reference", "0,0", "found,50,50", "100,100" }, { "--pdf", "cert.pdf", "--technician", "B" });
    EXPECT_EQ(found.code, 4) << found.err;
    EXPECT_EQ(found.out,
        "as-found 0% reference 0 pv 0.5 (+0.500%) current 4.080 mA ideal 4.000 (+0.500%) FAIL\n"
        "as-found 50% reference 50 pv 50.5 (+0.500%) current 12.080 mA ideal 12.000 (+0.500%) FAIL\n"
        "as-found 100% reference 100 pv 100.5 (+0.500%) current 20.080 mA ideal 20.000 (+0.500%) FAIL\n"
        "result: FAIL\n");
    EXPECT_EQ(found.certificates, std::vector<std::string> { "cert.pdf FAIL" });
    EXPECT_NE(found.csv.find("as-found,50,50,kPa,50.5,0,+0.5000,12.0000,12.0800,0,instrument,+0.5000,FAIL\n"),
        std::string::npos)
        << found.csv;

    const auto left = RunCalibrate({}, { "phase,percent,reference,current_ma", "left,25,25,8.02" });
    EXPECT_EQ(left.code, 0) << left.err;
    EXPECT_NE(left.out.find("as-left 25% reference 25 pv 25 (+0.000%) current 8.020 mA ideal 8.000 (+0.125%) PASS"),
        std::string::npos)
        << left.out;
}

TEST(CalibrateCli, BadLinesAndAMissingPdfWriterAreUsageErrors)
{
    const auto bad = RunCalibrate({}, { "0,0", "50;fifty" });
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err.substr(bad.err.find("loopwise-cli")),
        "loopwise-cli: calibrate: line 2: \"fifty\" is not a reference reading\n");
    EXPECT_EQ(bad.csv, "");

    const auto none = RunCalibrate({}, { "# nothing" });
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no test points in the input"), std::string::npos);

    const auto noPdf = RunCalibrate({}, { "0,0" }, { "--pdf", "x.pdf" }, false);
    EXPECT_EQ(noPdf.code, 2);
    EXPECT_NE(noPdf.err.find("this build writes no PDF"), std::string::npos);
}

} // namespace
} // namespace lw::test
