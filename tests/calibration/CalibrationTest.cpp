/*
 * Tests the calibration module at two levels. The first is its pure functions, through tables of
 * worked cases: point judging in percent of span, parsing of points and bench lines, averaging,
 * reference text, and the refusal of references too far from the pressure asked for. The second is
 * whole checks run by RunCheck against a SimulatedPort, which is reached through a CliSession on a
 * CliPlatform whose ports forward to the simulated instrument. SimCheck connects and identifies
 * once in its constructor. Each test then hands RunCheck a technician, either a BenchTechnician or
 * a subclass that overrides some answers, and inspects the record, the error text, the
 * instrument's state and the commands and requests it logged.
 */
#include "Calibration.h"
#include "CalibrationCheck.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "SimBench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::test {
namespace {

using cal::TransferFunction;

// pv and current are each a single-sample average. When meterMa is given, Judge takes the current
// from the meter instead of the instrument, as the source check in the table below asserts.
cal::Measurement Reading(
    double percent, double reference, double pv, double currentMa, std::optional<double> meterMa = std::nullopt)
{
    cal::Measurement m;
    m.percent = percent;
    m.reference = reference;
    m.pv = cal::AverageOf(std::vector { pv });
    m.current = cal::AverageOf(std::vector { currentMa });
    m.meterMa = meterMa;
    return m;
}

TEST(CalibrationMath, ErrorsInPercentOfSpanJudgedAtTheToleranceEdge)
{
    struct Case {
        const char* what;
        double lower, upper;
        TransferFunction transfer;
        cal::Measurement reading;
        double tolerance;
        double idealMa, pvError, currentError;
        bool pass;
    };
    const auto linear = TransferFunction::Linear;
    const auto root = TransferFunction::SquareRoot;
    // Square root: the ideal current is 4 + 16·√(percent/100), so 25 % gives 12 mA and 1 % gives
    // 5.6 mA. At 1 %, 0.2 mA over the ideal is 1.25 % and fails. Below 0 % the ideal stays at 4
    // mA.
    const Case cases[] = {
        { "at the edge", 0, 100, linear, Reading(50, 50, 50.25, 12.04), 0.25, 12.0, 0.25, 0.25, true },
        { "PV beyond it", 0, 100, linear, Reading(50, 50, 50.2501, 12.0), 0.25, 12.0, 0.2501, 0.0, false },
        { "current beyond it", 0, 100, linear, Reading(50, 50, 50.0, 11.9599), 0.25, 12.0, 0.0, -0.250625, false },
        { "the meter over the instrument's current", 0, 100, linear, Reading(50, 50, 50, 12.0, 12.0401), 0.25, 12.0,
            0.0, 0.250625, false },
        { "span of 200 from -100", -100, 100, linear, Reading(25, -50, -49.6, 8.0), 0.25, 8.0, 0.2, 0.0, true },
        { "a reversed range", 100, 0, linear, Reading(25, 75, 75.2, 8.0), 0.25, 8.0, 0.2, 0.0, true },
        { "a wider tolerance", 0, 100, linear, Reading(50, 50, 50.4, 12.0), 0.5, 12.0, 0.4, 0.0, true },
        { "square root at 25 %", 0, 100, root, Reading(25, 25, 25, 12.0), 0.25, 12.0, 0.0, 0.0, true },
        { "square root at 50 %", 0, 100, root, Reading(50, 50, 50, 15.3137), 0.25, 4 + 16 * std::sqrt(0.5), 0.0,
            -0.000066, true },
        { "square root at 0 % and below", 0, 100, root, Reading(0, -1, -1, 4.0), 0.25, 4.0, 0.0, 0.0, true },
        { "square root: an error near zero counts steeply", 0, 100, root, Reading(1, 1, 1, 5.8), 0.25, 5.6, 0.0, 1.25,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cal::Range range;
        range.lower = c.lower;
        range.upper = c.upper;
        range.transfer = c.transfer;
        const cal::PointResult r = cal::Judge(range, c.reading, c.tolerance);
        EXPECT_NEAR(r.idealMa, c.idealMa, 1e-4);
        EXPECT_NEAR(r.pvErrorPercent, c.pvError, 1e-4);
        EXPECT_NEAR(r.currentErrorPercent, c.currentError, 1e-4);
        EXPECT_EQ(r.pass, c.pass);
        EXPECT_EQ(r.source, c.reading.meterMa ? cal::CurrentSource::Meter : cal::CurrentSource::Instrument);
    }
}

TEST(CalibrationMath, PointsAveragesAndBenchLines)
{
    // Spaces around the points are dropped, and repeated points are kept in order.
    EXPECT_EQ(cal::ParsePoints(" 0, 25,50 ,75,100,50,0").value(), (std::vector<double> { 0, 25, 50, 75, 100, 50, 0 }));
    std::string error;
    EXPECT_FALSE(cal::ParsePoints("0,,100", &error));
    EXPECT_EQ(error, "a test point is missing");
    EXPECT_FALSE(cal::ParsePoints("0,x", &error));
    EXPECT_EQ(error, "\"x\" is not a percent of range");
    // A point of 111 is refused; only the failure is checked, not its message.
    EXPECT_FALSE(cal::ParsePoints("0,111", &error));
    EXPECT_EQ(cal::FormatPoints(cal::DefaultPoints()), "0, 25, 50, 75, 100");

    // The spread is the largest reading minus the smallest: 10.2 − 9.9 = 0.3.
    const auto a = cal::AverageOf(std::vector { 10.0, 10.2, 9.9, 10.1 });
    EXPECT_NEAR(a.mean, 10.05, 1e-12);
    EXPECT_NEAR(a.spread, 0.3, 1e-12);
    EXPECT_EQ(a.count, 4);

    // Semicolons and commas both separate fields, spaces around a field are ignored, and a leading
    // "left" marks an as-left line.
    const auto point = cal::ParseBenchLine("left; 50 ;50.01;12.003");
    ASSERT_TRUE(point.line) << point.error;
    EXPECT_TRUE(point.line->asLeft);
    EXPECT_EQ(point.line->percent, 50);
    EXPECT_EQ(point.line->reference, 50.01);
    EXPECT_EQ(point.line->meterMa, 12.003);
    EXPECT_FALSE(cal::ParseBenchLine("25,25").line->meterMa);
    // Blank lines, comment lines and the header give no line and an empty error, which is how a
    // caller tells a skipped line from a bad one.
    for (const char* skipped : { "", "  # a comment", "phase,percent,reference,current_ma" }) {
        const auto none = cal::ParseBenchLine(skipped);
        EXPECT_FALSE(none.line);
        EXPECT_EQ(none.error, "");
    }
    EXPECT_EQ(cal::ParseBenchLine("later,50,50").error, "\"later\" is neither a phase nor a percent of range");
    EXPECT_EQ(cal::ParseBenchLine("50").error, "expected [phase,]percent,reference[,current_ma]");
    EXPECT_EQ(cal::ParseBenchLine("50,fifty").error, "\"fifty\" is not a reference reading");
    EXPECT_EQ(cal::ParseBenchLine("50,50,99").error, "\"99\" is not a loop current in mA");
}

// The reference reading keeps the digits entered; a number that came without its text prints
// in the fewest digits that read back as itself.
TEST(CalibrationRecord, TheReferenceKeepsEveryDigitEntered)
{
    // The text kept is the field with its surrounding spaces trimmed: trailing zeros and the
    // exponent form stay as they were entered.
    const struct {
        const char* line;
        const char* shown;
    } entered[] = {
        { "50,25.000125", "25.000125" },
        { "50, 25.000 ", "25.000" },
        { "50;2.5e1", "2.5e1" },
        { "50,-0.000001234567891", "-0.000001234567891" },
    };
    for (const auto& e : entered) {
        SCOPED_TRACE(e.line);
        const auto parsed = cal::ParseBenchLine(e.line);
        ASSERT_TRUE(parsed.line) << parsed.error;
        cal::Measurement m = Reading(50, parsed.line->reference, parsed.line->reference, 12.0);
        m.referenceText = parsed.line->referenceText;
        EXPECT_EQ(cal::ReferenceText(m), e.shown);
    }
    // 1/3 needs all sixteen digits to read back as the same double, while 100.0 prints as "100".
    for (const auto& [number, shown] : { std::pair { 25.000125, "25.000125" }, std::pair { 0.1, "0.1" },
             std::pair { 100.0, "100" }, std::pair { 1.0 / 3.0, "0.3333333333333333" } })
        EXPECT_EQ(cal::ReferenceText(Reading(50, number, number, 12.0)), shown);
}

// A check that ended early keeps its points, says where and why it stopped, and never passes.
TEST(CalibrationRecord, AnIncompleteRecordKeepsItsPointsAndNeverPasses)
{
    // The record keeps its default range and tolerance; a single passing point is enough for PASS.
    cal::CalibrationRecord record;
    cal::Measurement m = Reading(25, 25.000125, 25.000125, 8.000002);
    m.referenceText = "25.000125";
    record.asFound.push_back(cal::Judge(record.range, m, record.tolerancePercent));
    ASSERT_TRUE(record.asFound.back().pass);
    EXPECT_TRUE(record.Passed());
    EXPECT_EQ(record.Result(), "PASS");
    EXPECT_EQ(cal::PointsCsv(record).find("INCOMPLETE"), std::string::npos);

    // Marking the record incomplete turns the result to INCOMPLETE, even though every point in it
    // still passes.
    record.incomplete = cal::StoppedAt(2, "line 2: \"fifty\" is not a reference reading");
    EXPECT_FALSE(record.Passed());
    EXPECT_EQ(record.Result(), "INCOMPLETE");
    const std::string csv = cal::PointsCsv(record);
    // The as-found row keeps the reference exactly as entered, "25.000125", next to the unit.
    EXPECT_NE(csv.find("\nas-found,25,25.000125,kPa,25.0001,"), std::string::npos) << csv;
    // The stop reason is written as a CSV field: wrapped in quotes, with the quotes inside it
    // doubled.
    EXPECT_TRUE(
        csv.ends_with("PASS\n\"INCOMPLETE: stopped at point 2: line 2: \"\"fifty\"\" is not a reference reading\"\n"))
        << csv;
}

// A reference stands for the pressure asked for within a tenth of the span; a sensor trim's two
// references differ by at least half of it. The range's sign and size set both.
TEST(CalibrationMath, AReferenceIsTakenOnlyNearThePressureAskedFor)
{
    // With the default range of 0 to 100 kPa, a reference may lie at most 10 from the pressure
    // asked for. For the 0 to 2 bar range the limit is 0.2 bar, so 1.7 against 2.0 (0.3 away) is
    // refused. For the reversed range 100..0, 91 lies 9 from 100 and is taken.
    struct Case {
        cal::Range range;
        double asked, reference;
        bool taken;
    } const cases[] = {
        { {}, 0.0, 0.0, true },
        { {}, 0.0, 10.0, true }, // at the edge
        { {}, 0.0, -9.99, true },
        { {}, 0.0, 10.01, false },
        { {}, 0.0, 25.0, false }, // the pressure of the last point still applied
        { {}, 100.0, 25.0, false },
        { { .lower = 100.0, .upper = 0.0 }, 100.0, 91.0, true }, // a reversed range
        { { .lower = 0.0, .upper = 2.0, .unitCode = 7, .unit = "bar" }, 2.0, 1.7, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " " << c.reference << " of " << c.range.Span());
        EXPECT_EQ(cal::ReferenceRefusal(c.range, c.asked, c.reference).empty(), c.taken);
    }
    EXPECT_EQ(cal::ReferenceRefusal({}, 0.0, 25.0),
        "the reference 25 kPa is too far from the 0 kPa asked for: it must lie within 10 kPa (10 % of span) of it; "
        "apply the pressure asked for and enter the reading");

    // The two trim references must be at least 50 apart on the default range; both orders are
    // accepted, and 49.9 is not enough.
    EXPECT_EQ(cal::TrimPairRefusal({}, 0.0, 50.0), "");
    EXPECT_EQ(cal::TrimPairRefusal({}, 100.0, 0.0), ""); // a reversed range trims this way round
    EXPECT_EQ(cal::TrimPairRefusal({}, 25.0, 25.0),
        "the upper trim reference 25 kPa and the lower one, 25 kPa, must differ by at least 50 kPa (50 % of span)");
    EXPECT_NE(cal::TrimPairRefusal({}, 0.0, 49.9), "");
}

// Only the port name is set; the platform's port factory below ignores the name anyway.
Target SimTarget()
{
    Target target;
    target.port = "sim";
    return target;
}

// The check on the simulated transmitter, reached as loopwise-cli reaches it.
struct SimCheck {
    // Members are built in the order they are declared: the clock before the instrument that runs
    // on it, the instrument before the platform whose ForwardingPort reaches it, and the platform
    // before the session. A failed Open or Identify fails the test, but construction goes on.
    explicit SimCheck(TransmitterConfig config = {})
        : instrument(clock, config)
        , platform { clock, [this](const std::string&) { return std::make_unique<ForwardingPort>(instrument); } }
        , session(SimTarget(), platform)
    {
        std::string why;
        EXPECT_TRUE(session.Open(why)) << why;
        EXPECT_TRUE(session.Identify());
    }

    // Each run gets its own CalibrationRun on the session that is already open, and fills record
    // and error. The default points are 0, 25, 50, 75 and 100.
    cal::CheckOutcome Run(cal::Technician& technician, std::vector<double> points = cal::DefaultPoints())
    {
        cal::CalibrationRun run(session.Session());
        return cal::RunCheck(run, record, points, technician, error);
    }

    VirtualClock clock;
    SimulatedPort instrument;
    CliPlatform platform;
    CliSession session;
    SimBench bench { clock, instrument };
    cal::CalibrationRecord record;
    std::string error;
};

// The technician adjusts both the sensor and the output, so the as-found points fail and the
// as-left points, taken after the four trims, pass.
TEST(CalibrationCheck, OffsetAndOutputErrorFailAsFoundAndTheTrimsMakeAsLeftPass)
{
    SimCheck check({ .sensorOffsetKPa = 0.5, .outputErrorMa = 0.04 });
    BenchTechnician technician(check.bench, { .sensor = true, .output = true });
    ASSERT_EQ(check.Run(technician), cal::CheckOutcome::Done) << check.error;

    const cal::CalibrationRecord& r = check.record;
    EXPECT_EQ(r.identity.tag, "PT-101");
    EXPECT_EQ(r.identity.deviceId, 0x1234u);
    EXPECT_EQ(r.range.unit, "kPa");
    EXPECT_EQ(r.range.upper, 100.0);
    ASSERT_EQ(r.asFound.size(), 5u);
    ASSERT_EQ(r.asLeft.size(), 5u);
    for (const cal::PointResult& p : r.asFound) {
        SCOPED_TRACE(p.measured.percent);
        // 0.5 kPa of 100 high, the current 0.08 mA after it and 0.04 mA more on the wire.
        EXPECT_NEAR(p.pvErrorPercent, 0.5, 1e-4);
        // The current is 0.08 + 0.04 = 0.12 mA high, and 0.12 / 16 = 0.75 % of span.
        EXPECT_NEAR(p.currentErrorPercent, 0.75, 1e-4);
        EXPECT_EQ(p.source, cal::CurrentSource::Meter);
        EXPECT_FALSE(p.pass);
    }
    for (const cal::PointResult& p : r.asLeft) {
        SCOPED_TRACE(p.measured.percent);
        EXPECT_NEAR(p.pvErrorPercent, 0.0, 1e-4);
        EXPECT_NEAR(p.currentErrorPercent, 0.0, 1e-4);
        EXPECT_TRUE(p.pass);
    }
    EXPECT_TRUE(r.Passed());
    // The meter readings in the last two entries show the 0.04 mA output error that the D/A trims
    // corrected.
    EXPECT_EQ(r.adjustments,
        (std::vector<std::string> { "Lower sensor trim at 0 kPa", "Upper sensor trim at 100 kPa",
            "D/A trim at 4 mA, meter read 4.0400 mA", "D/A trim at 20 mA, meter read 20.0400 mA" }));
    EXPECT_FALSE(check.instrument.State().fixedCurrent);
    EXPECT_FALSE(check.session.Session().FixedOutputOnLine());
    // The trims went out as the instrument's commands, fixed-current mode left at the end.
    const auto commands = check.instrument.Commands();
    // Each of the four trim commands went out exactly once.
    for (int command : { 131, 130, 45, 46 })
        EXPECT_EQ(std::count(commands.begin(), commands.end(), command), 1) << command;
    const auto requests = check.instrument.Requests();
    // The last command 40 request must carry four zero bytes, after which the instrument no longer
    // reports a fixed current.
    const auto lastFixed
        = std::find_if(requests.rbegin(), requests.rend(), [](const auto& q) { return q.command == 40; });
    ASSERT_NE(lastFixed, requests.rend());
    EXPECT_EQ(lastFixed->data, (std::vector<std::uint8_t> { 0, 0, 0, 0 }));
}

// The technician enters 25 kPa (the pressure still applied) the first time each question is
// asked before the as-left points, then what the bench applies: every such answer is refused with the reason, nothing
// is measured or trimmed at it, and the record shows the references as entered.
TEST(CalibrationCheck, AReferenceFarFromThePressureAskedForIsRefusedAndAskedAgain)
{
    // Answers 25 the first time each pressure is asked, up to four times, and then passes the
    // question to the bench. With points {0, 100}, those four are the first asks at the two
    // as-found points and at the two trims. By the as-left points the cap has been reached, so
    // nothing there is refused.
    class FirstAnswerStuck : public BenchTechnician {
    public:
        using BenchTechnician::BenchTechnician;
        std::vector<std::string> refused;

        std::optional<cal::PointEntry> AtPoint(cal::Phase phase, std::size_t i, double percent, double p) override
        {
            if (Stuck(p))
                return cal::PointEntry { 25.0, std::nullopt, "25" };
            return BenchTechnician::AtPoint(phase, i, percent, p);
        }
        std::optional<cal::PointEntry> AtTrimPoint(bool upper, double p) override
        {
            if (Stuck(p))
                return cal::PointEntry { 25.0, std::nullopt, "25" };
            auto entry = BenchTechnician::AtTrimPoint(upper, p);
            // Entered texts with trailing zeros show that the adjustments list uses the text
            // entered, not the number.
            entry->referenceText = upper ? "100.000" : "0.000";
            return entry;
        }
        void Refused(const std::string& why) override { refused.push_back(why); }

    private:
        // The first question at each pressure as found and at the trims gets the stuck reading.
        bool Stuck(double pressure)
        {
            // lastAsked_ starts at 25, so the very first question, at 0, already counts as a new
            // pressure.
            const bool first = pressure != lastAsked_;
            lastAsked_ = pressure;
            // The increment always makes the last test true; it only counts the stuck answers
            // toward the cap of four.
            return first && stuck_ < 4 && ++stuck_ > 0;
        }
        double lastAsked_ = 25.0;
        int stuck_ = 0;
    };
    SimCheck check({ .sensorOffsetKPa = 0.5 });
    FirstAnswerStuck technician(check.bench, { .sensor = true }, false);
    ASSERT_EQ(check.Run(technician, { 0, 100 }), cal::CheckOutcome::Done) << check.error;

    EXPECT_EQ(technician.refused,
        (std::vector<std::string> {
            "point 0 %: the reference 25 kPa is too far from the 0 kPa asked for: it must lie within 10 kPa (10 % of "
            "span) of it; apply the pressure asked for and enter the reading",
            "point 100 %: the reference 25 kPa is too far from the 100 kPa asked for: it must lie within 10 kPa (10 "
            "% of span) of it; apply the pressure asked for and enter the reading",
            "lower sensor trim: the reference 25 kPa is too far from the 0 kPa asked for: it must lie within 10 kPa "
            "(10 % of span) of it; apply the pressure asked for and enter the reading",
            "upper sensor trim: the reference 25 kPa is too far from the 100 kPa asked for: it must lie within 10 kPa "
            "(10 % of span) of it; apply the pressure asked for and enter the reading",
        }));
    // Refused answers are not recorded: the two as-found points carry only the references the
    // bench applied.
    ASSERT_EQ(check.record.asFound.size(), 2u);
    EXPECT_EQ(check.record.asFound[0].measured.reference, 0.0);
    EXPECT_EQ(check.record.asFound[1].measured.reference, 100.0);
    EXPECT_EQ(check.record.adjustments,
        (std::vector<std::string> { "Lower sensor trim at 0.000 kPa", "Upper sensor trim at 100.000 kPa" }));
    // Each trim went out once, at the reference applied: unit kPa, then 0 and 100 as HART floats.
    std::vector<std::vector<std::uint8_t>> trims;
    for (const auto& q : check.instrument.Requests())
        if (q.command == 131 || q.command == 130)
            trims.push_back(q.data);
    EXPECT_EQ(trims,
        (std::vector<std::vector<std::uint8_t>> { { 12, 0x00, 0x00, 0x00, 0x00 }, { 12, 0x42, 0xC8, 0x00, 0x00 } }));
    EXPECT_TRUE(cal::AllPass(check.record.asLeft));
}

// Setting the instrument's transfer function to 1 makes the record's range square root, and each
// point is judged against 4 + 16·√(percent/100); at 75 % that is about 17.856 mA. No adjustment is
// asked for, so there are no as-left points.
TEST(CalibrationCheck, ASquareRootInstrumentIsJudgedOnItsOwnCharacteristic)
{
    SimCheck check;
    check.instrument.State().transferFunction = 1;
    BenchTechnician technician(check.bench, {}, false);
    ASSERT_EQ(check.Run(technician, { 0, 25, 50, 75, 100, 50 }), cal::CheckOutcome::Done) << check.error;
    const double ideal[]
        = { 4.0, 12.0, 4 + 16 * std::sqrt(0.5), 4 + 16 * std::sqrt(0.75), 20.0, 4 + 16 * std::sqrt(0.5) };
    ASSERT_EQ(check.record.asFound.size(), 6u);
    EXPECT_EQ(check.record.range.transfer, TransferFunction::SquareRoot);
    for (std::size_t i = 0; i < 6; ++i) {
        const cal::PointResult& p = check.record.asFound[i];
        EXPECT_NEAR(p.idealMa, ideal[i], 1e-6);
        EXPECT_NEAR(p.currentMa, ideal[i], 1e-4);
        EXPECT_EQ(p.source, cal::CurrentSource::Instrument);
        EXPECT_TRUE(p.pass);
    }
    EXPECT_TRUE(check.record.asLeft.empty());
    EXPECT_TRUE(check.record.Passed());
}

TEST(CalibrationCheck, ACancelAnywhereLeavesTheOutputFollowingTheProcess)
{
    // Questions: five points (0-4), the adjustment (5), two trim points (6, 7), the meter at
    // 4 mA (8) while the output is fixed, at 20 mA (9), then the as-left points.
    for (const int at : { 2, 5, 8, 9, 11 }) {
        // At question 8 the output was fixed once and released once, which is two commands 40.
        // From question 9 on, the fix at 20 mA makes three. Wherever the cancel comes, the
        // instrument ends with no fixed current and an empty error.
        SCOPED_TRACE(at);
        SimCheck check({ .sensorOffsetKPa = 0.5 });
        BenchTechnician technician(check.bench, { .sensor = true, .output = true });
        technician.cancelAt = at;
        EXPECT_EQ(check.Run(technician), cal::CheckOutcome::Cancelled);
        EXPECT_EQ(check.error, "");
        EXPECT_FALSE(check.instrument.State().fixedCurrent);
        // Fixed at 4 mA, at 20 mA after the 4 mA trim, then left.
        const auto commands = check.instrument.Commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), 40), at < 8 ? 0 : at == 8 ? 2 : 3);
    }
}

// Only the output is adjusted. The adjustment made before the refusal stays in the record, the
// error starts with the refused step's name, and the output is still released.
TEST(CalibrationCheck, ATrimRefusedEndsTheCheckWithTheInstrumentsWordsAndTheOutputReleased)
{
    SimCheck check;
    check.instrument.State().refusedCommands[46] = 7; // write-protected
    BenchTechnician technician(check.bench, { .output = true });
    EXPECT_EQ(check.Run(technician), cal::CheckOutcome::Failed);
    EXPECT_EQ(check.error.rfind("Trim Loop Current Gain: ", 0), 0u) << check.error;
    EXPECT_FALSE(check.instrument.State().fixedCurrent);
    EXPECT_EQ(check.record.adjustments.size(), 1u);
}

TEST(CalibrationCheck, AnOutputTheCheckCouldNotReleaseIsLeftToTheSessionToRelease)
{
    // At the meter question the instrument stops taking command 40, and the technician cancels.
    class ReleaseRefused : public BenchTechnician {
    public:
        ReleaseRefused(SimBench& bench, SimulatedPort& instrument)
            : BenchTechnician(bench, { .output = true })
            , instrument_(instrument)
        {
        }
        // Command 40 is refused from here on, so releasing the output fails. Answering with no
        // reading cancels the check.
        std::optional<double> MeterAtFixedCurrent(double) override
        {
            instrument_.State().refusedCommands[40] = 7;
            return std::nullopt;
        }

    private:
        SimulatedPort& instrument_;
    };
    SimCheck check;
    ReleaseRefused technician(check.bench, check.instrument);
    EXPECT_EQ(check.Run(technician), cal::CheckOutcome::Cancelled);
    // The cancel still comes back as Cancelled, with the error saying the output remains fixed.
    EXPECT_EQ(check.error.rfind("the output is still fixed: ", 0), 0u) << check.error;
    ASSERT_TRUE(check.instrument.State().fixedCurrent);
    // Whoever closes the session next (the window's "Close Comm") finds it still to release.
    EXPECT_EQ(check.session.Session().FixedOutputOnLine(), 4.0f);
}

} // namespace
} // namespace lw::test
