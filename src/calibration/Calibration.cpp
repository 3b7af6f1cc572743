/*
 * Implements the check's arithmetic as free functions over Range, Measurement and PointResult.
 * Text becomes test points or bench lines, and a percent becomes a pressure through PressureAt.
 * Judge turns a measured point into a PointResult, taking the ideal current from IdealCurrent and
 * the errors against the span. Passed, Result and PointsCsv summarise a CalibrationRecord. Points,
 * bench lines and meter readings all parse numbers through the local Trim, Number and Split, so
 * they accept the same syntax. The tolerance and both refusals widen or narrow their limits by the
 * same kJudgeSlack.
 */
#include "Calibration.h"

#include "Format.h"
#include "NumberConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lw::cal {
namespace {

// Bounds of a test point in percent of range, checked inclusively by both ParsePoints and
// ParseBenchLine.
constexpr double kLowestPoint = -10.0, kHighestPoint = 110.0;
// Errors are compared at a millionth of a percent, so 0.25 entered stays 0.25.
constexpr double kJudgeSlack = 1e-6;

std::string_view Trim(std::string_view text)
{
    return TrimmedText(text);
}

// Allows surrounding blanks and one leading '+', which std::from_chars alone rejects, and requires
// the whole text to be consumed. So " +25.5 " gives 25.5, but "1 2" or "12abc" give nothing. A
// spelled-out inf or nan is refused by the isfinite test.
std::optional<double> Number(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Every separator starts a new part, so "0,50," gives "0", "50" and "". An empty text gives one
// empty part, and callers report such a part as a missing value instead of skipping it.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        // at - from is the length up to the separator; npos as the count takes the rest of the
        // text.
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

} // namespace

std::vector<double> DefaultPoints()
{
    return { 0.0, 25.0, 50.0, 75.0, 100.0 };
}

// Stops at the first bad part, so *error names only that one. Order and duplicates are kept, as a
// run up and down needs. An empty text is one empty part and fails with "a test point is missing".
std::optional<std::vector<double>> ParsePoints(std::string_view text, std::string* error)
{
    std::vector<double> points;
    for (std::string_view part : Split(text, ',')) {
        const auto value = Number(part);
        if (!value) {
            if (error)
                *error = Trim(part).empty() ? "a test point is missing"
                                            : "\"" + std::string(Trim(part)) + "\" is not a percent of range";
            return std::nullopt;
        }
        // Inclusive: -10 and 110 are taken, 110.5 is refused.
        if (*value < kLowestPoint || *value > kHighestPoint) {
            if (error)
                *error = Format("test points lie between %g and %g %% of range", kLowestPoint, kHighestPoint);
            return std::nullopt;
        }
        points.push_back(*value);
    }
    return points;
}

std::string RecordTimeNow()
{
    return NowText("%Y-%m-%d %H:%M", TimeZone::Local);
}

std::string FormatPoints(std::span<const double> points)
{
    std::string text;
    // Joined with ", " at %g, so {0, 12.5, 100} gives "0, 12.5, 100". %g keeps six significant
    // digits, so a point with more is rounded in the text.
    for (double p : points)
        text += (text.empty() ? "" : ", ") + Format("%g", p);
    return text;
}

// Range 0 to 250 kPa at 40 % gives 0 + 0.4 * 250 = 100 kPa. A range with upper below lower has a
// negative span, and the pressure then falls as the percent rises.
double PressureAt(const Range& range, double percent)
{
    return range.lower + percent / 100.0 * range.Span();
}

// Turns the pressure back into a percent, then maps it to 4 + 16 * percent / 100 mA. Linear
// percents are not clipped, so -10 % gives 2.4 mA and 110 % gives 21.6 mA. With square root on
// range 0 to 100, pressure 25 is 25 %, then 50 %, so 12 mA.
double IdealCurrent(const Range& range, double pressure)
{
    double percent = (pressure - range.lower) / range.Span() * 100.0;
    if (range.transfer == TransferFunction::SquareRoot)
        percent = percent > 0.0 ? 100.0 * std::sqrt(percent / 100.0) : 0.0;
    return 4.0 + kOutputSpanMa * percent / 100.0;
}

// Allows 10 % of the span's size, widened by the slack so a reading exactly at the edge passes
// despite rounding. On range 0 to 200 kPa the allowance is 20, so with 45 asked, 64 passes and 66
// is refused.
std::string ReferenceRefusal(const Range& range, double asked, double reference)
{
    const double span = std::fabs(range.Span());
    const double allowed = kReferenceNearShare * span;
    if (std::fabs(reference - asked) <= allowed * (1.0 + kJudgeSlack))
        return {};
    return Format("the reference %g %s is too far from the %g %s asked for: it must lie within %g %s (%g %% of "
                  "span) of it; apply the pressure asked for and enter the reading",
        reference, range.unit.c_str(), asked, range.unit.c_str(), allowed, range.unit.c_str(),
        kReferenceNearShare * 100.0);
}

// Needs the references half the span's size apart, narrowed by the slack. On range 0 to 100, lower
// 0.2 and upper 100.1 pass, while 40 and 80 are refused. The absolute difference means an upper
// below the lower also passes when far enough.
std::string TrimPairRefusal(const Range& range, double lower, double upper)
{
    const double span = std::fabs(range.Span());
    const double apart = kTrimApartShare * span;
    if (std::fabs(upper - lower) >= apart * (1.0 - kJudgeSlack))
        return {};
    return Format("the upper trim reference %g %s and the lower one, %g %s, must differ by at least %g %s (%g %% of "
                  "span)",
        upper, range.unit.c_str(), lower, range.unit.c_str(), apart, range.unit.c_str(), kTrimApartShare * 100.0);
}

// Empty input returns the default Average, with zero mean, spread and count. Readings 4.0, 4.2,
// 4.1 give mean 4.1, spread 0.2 and count 3.
Average AverageOf(std::span<const double> readings)
{
    Average a;
    if (readings.empty())
        return a;
    double sum = 0.0;
    for (double r : readings)
        sum += r;
    const auto [low, high] = std::minmax_element(readings.begin(), readings.end());
    a.mean = sum / static_cast<double>(readings.size());
    a.spread = *high - *low;
    a.count = static_cast<int>(readings.size());
    return a;
}

// The PV error is taken against the span's size and the current error against the 16 mA output
// span, using the meter's current when one was read. Range 0 to 100, reference 50, PV 50.2 and
// current 12.05 give an ideal of 12 mA and errors of 0.2 % and 0.3125 %. At 0.25 % tolerance the
// point fails on current.
PointResult Judge(const Range& range, const Measurement& measured, double tolerancePercent)
{
    PointResult r;
    r.measured = measured;
    r.idealMa = IdealCurrent(range, measured.reference);
    r.source = measured.meterMa ? CurrentSource::Meter : CurrentSource::Instrument;
    r.currentMa = measured.meterMa.value_or(measured.current.mean);
    r.pvErrorPercent = (measured.pv.mean - measured.reference) / std::fabs(range.Span()) * 100.0;
    r.currentErrorPercent = (r.currentMa - r.idealMa) / kOutputSpanMa * 100.0;
    // The tolerance's sign is dropped, so -0.25 acts as 0.25, and the slack makes the limit
    // 0.250001.
    const double limit = std::fabs(tolerancePercent) + kJudgeSlack;
    r.pass = std::fabs(r.pvErrorPercent) <= limit && std::fabs(r.currentErrorPercent) <= limit;
    return r;
}

// An empty list is not a pass, so no judged points never yields PASS.
bool AllPass(std::span<const PointResult> points)
{
    return !points.empty() && std::all_of(points.begin(), points.end(), [](const PointResult& p) { return p.pass; });
}

// Any as-left point replaces all as-found points in the verdict.
bool CalibrationRecord::Passed() const
{
    return incomplete.empty() && AllPass(asLeft.empty() ? asFound : asLeft);
}

std::string_view CalibrationRecord::Result() const
{
    return incomplete.empty() ? Verdict(Passed()) : "INCOMPLETE";
}

std::string StoppedAt(std::size_t pointNumber, std::string_view reason)
{
    return Format("stopped at point %zu: ", pointNumber) + std::string(reason);
}

// std::to_chars without a format gives the shortest text that reads back to the same double, so
// 25.0 shows as "25". %.17g is used when to_chars fails.
std::string ReferenceText(const Measurement& measured)
{
    if (!measured.referenceText.empty())
        return measured.referenceText;
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, measured.reference);
    return ec == std::errc() ? std::string(text, end) : Format("%.17g", measured.reference);
}

std::string_view Verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

std::string_view TransferName(TransferFunction transfer)
{
    return transfer == TransferFunction::SquareRoot ? "Square root" : "Linear";
}

// Text fields go through CsvField, while numbers are written at fixed precisions. A meter-read
// point gets a current spread of 0. As-found rows precede as-left rows. The INCOMPLETE line has
// one field, not the header's thirteen.
std::string PointsCsv(const CalibrationRecord& record)
{
    std::string csv = "phase,percent,reference,unit,pv,pv_spread,pv_error_pct,ideal_ma,current_ma,current_spread,"
                      "current_source,current_error_pct,result\n";
    const auto phase = [&](const std::vector<PointResult>& points, const char* name) {
        for (const PointResult& p : points) {
            const Measurement& m = p.measured;
            csv += Format("%s,%g,", name, m.percent) + CsvField(ReferenceText(m)) + "," + CsvField(record.range.unit)
                + Format(",%.6g,%.3g,%+.4f,%.4f,%.4f,%.3g,%s,%+.4f,", m.pv.mean, m.pv.spread, p.pvErrorPercent,
                    p.idealMa, p.currentMa, p.source == CurrentSource::Meter ? 0.0 : m.current.spread,
                    p.source == CurrentSource::Meter ? "meter" : "instrument", p.currentErrorPercent)
                + std::string(Verdict(p.pass)) + "\n";
        }
    };
    phase(record.asFound, "as-found");
    phase(record.asLeft, "as-left");
    if (!record.incomplete.empty())
        csv += CsvField("INCOMPLETE: " + record.incomplete) + "\n";
    return csv;
}

// A line holding any ';' is split on ';' only. A non-numeric first field must be a phase word,
// which is removed, or a header word. Two or three fields must then remain. "left; 50; 50.02;
// 12.01" gives as-left, 50 %, 50.02 and a meter reading of 12.01.
BenchParse ParseBenchLine(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.front() == '#')
        return {};
    auto fields = Split(text, text.find(';') != std::string_view::npos ? ';' : ',');
    BenchLine line;
    // Split always returns at least one part, so front() exists.
    const std::string_view first = Trim(fields.front());
    if (!Number(first)) {
        if (first == "found" || first == "as-found" || first == "left" || first == "as-left") {
            // Words ending in "left" mark as-left; the others, and a line with no phase, stay
            // as-found.
            line.asLeft = first.ends_with("left");
            fields.erase(fields.begin());
        } else if (first == "phase" || first == "percent") {
            return {}; // a header
        } else {
            return { std::nullopt, "\"" + std::string(first) + "\" is neither a phase nor a percent of range" };
        }
    }
    if (fields.size() < 2 || fields.size() > 3)
        return { std::nullopt, "expected [phase,]percent,reference[,current_ma]" };
    const auto percent = Number(fields[0]);
    const auto reference = Number(fields[1]);
    if (!percent || *percent < kLowestPoint || *percent > kHighestPoint)
        return { std::nullopt, "\"" + std::string(Trim(fields[0])) + "\" is not a percent of range" };
    if (!reference)
        return { std::nullopt, "\"" + std::string(Trim(fields[1])) + "\" is not a reference reading" };
    line.percent = *percent;
    line.reference = *reference;
    // Kept as written, so "50.020" keeps its trailing zero in the record.
    line.referenceText = Trim(fields[1]);
    // An empty third field, as in "50,50.1,", means no meter reading rather than an error.
    if (fields.size() == 3 && !Trim(fields[2]).empty()) {
        const auto meter = Number(fields[2]);
        if (!meter || *meter < 0.0 || *meter > 30.0)
            return { std::nullopt, "\"" + std::string(Trim(fields[2])) + "\" is not a loop current in mA" };
        line.meterMa = *meter;
    }
    return { line, {} };
}

} // namespace lw::cal
