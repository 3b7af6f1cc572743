#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of a calibration check, without the line: test points as percent of range,
// the current a point should give, errors in percent of span, tolerance and the record's CSV.
namespace lw::cal {

enum class TransferFunction { Linear, SquareRoot };

// The instrument's range as read at the start of a check. Pressures in the range's unit.
struct Range {
    double lower = 0.0; // 0 % and 4 mA
    double upper = 100.0; // 100 % and 20 mA
    unsigned unitCode = 12;
    std::string unit = "kPa";
    TransferFunction transfer = TransferFunction::Linear;
    double damping = 0.0; // seconds

    double Span() const { return upper - lower; }
};

inline constexpr double kDefaultTolerancePercent = 0.25;
inline constexpr double kOutputSpanMa = 16.0;

// The default test points, percent of range, one run up.
std::vector<double> DefaultPoints();
// Test points from text such as "0, 25, 50, 75, 100, 75, 50": nothing, and *error says why,
// when a number is missing, not a number, or outside -10..110.
std::optional<std::vector<double>> ParsePoints(std::string_view text, std::string* error = nullptr);
std::string FormatPoints(std::span<const double> points);

// The pressure at a percent of range.
double PressureAt(const Range& range, double percent);
// The output current the instrument should give for a pressure: 4-20 mA over the range,
// linear or as the square root of the percent (nothing below 0 %, and not limited at the top).
double IdealCurrent(const Range& range, double pressure);

// A reference reading stands for the pressure asked for only when it lies this near it, as a
// share of the span: a reading further off is a pressure not applied or a reading mistyped.
inline constexpr double kReferenceNearShare = 0.10;
// The lower and upper references of a sensor trim differ by at least this share of the span;
// closer, the instrument's correction would stretch a small error over the whole range.
inline constexpr double kTrimApartShare = 0.50;
// Why a reference reading cannot stand for the pressure asked for; empty when it can.
std::string ReferenceRefusal(const Range& range, double asked, double reference);
// Why a sensor trim cannot take these two references; empty when it can.
std::string TrimPairRefusal(const Range& range, double lower, double upper);

// The mean of readings and their spread (largest minus smallest).
struct Average {
    double mean = 0.0;
    double spread = 0.0;
    int count = 0;
};
Average AverageOf(std::span<const double> readings);

// Where the loop current of a point comes from.
enum class CurrentSource { Instrument, Meter };

// One test point as measured: the reference pressure applied, the instrument's readings and,
// when the technician read it, the loop current on a reference meter.
struct Measurement {
    double percent = 0.0;
    double reference = 0.0;
    // The reference reading as the technician entered it ("25.000", "25.000125"), so the record
    // keeps every digit entered; empty when the reading came as a number only.
    std::string referenceText;
    Average pv;
    Average current; // as the instrument reports it
    std::optional<double> meterMa;
};

// A test point judged.
struct PointResult {
    Measurement measured;
    double idealMa = 0.0;
    double currentMa = 0.0; // the meter's reading when there is one, else the instrument's
    CurrentSource source = CurrentSource::Instrument;
    double pvErrorPercent = 0.0; // of span
    double currentErrorPercent = 0.0; // of the 16 mA output span
    bool pass = false;
};

// Judges a measured point against the range and a tolerance (percent of span, either sign).
// A point passes when both errors lie within the tolerance; an error that rounds to the
// tolerance at a millionth of a percent is within it.
PointResult Judge(const Range& range, const Measurement& measured, double tolerancePercent);
bool AllPass(std::span<const PointResult> points);

// The instrument as the certificate names it.
struct InstrumentIdentity {
    std::string tag;
    std::string longTag;
    std::string descriptor;
    std::string manufacturer;
    std::string deviceType;
    std::uint32_t deviceId = 0;
    int universalRevision = 0;
    int deviceRevision = 0;
    int softwareRevision = 0;
    int hardwareRevision = 0;
};

struct ReferenceEquipment {
    std::string name;
    std::string serialNumber;
    std::string calibrationDue; // as entered, e.g. 2027-03-31
};

// Everything a certificate holds.
struct CalibrationRecord {
    InstrumentIdentity identity;
    Range range;
    ReferenceEquipment reference;
    std::string technician;
    std::string notes;
    std::string dateTime; // local, "yyyy-mm-dd hh:mm"
    double tolerancePercent = kDefaultTolerancePercent;
    std::vector<PointResult> asFound;
    std::vector<PointResult> asLeft;
    std::vector<std::string> adjustments; // one line per trim written, in order
    // Why the check ended before its last point ("stopped at point 4: line 4: ..."), what was
    // measured before being kept; empty for a check that ran to its end.
    std::string incomplete;

    // The instrument as it was left: the as-left points when there are any, else as found. An
    // incomplete check never passes.
    bool Passed() const;
    // "PASS", "FAIL", or "INCOMPLETE" for a check that ended early.
    std::string_view Result() const;
};

// A record's `incomplete` text for a check that stopped before its pointNumber-th point
// (counted from 1 over both phases).
std::string StoppedAt(std::size_t pointNumber, std::string_view reason);

// The reference reading of a point as the record shows it: as entered, or the number in the
// fewest digits that read back as the same number.
std::string ReferenceText(const Measurement& measured);

// The local time now as a record's dateTime.
std::string RecordTimeNow();

// "PASS" or "FAIL".
std::string_view Verdict(bool pass);
std::string_view TransferName(TransferFunction transfer);

// The points of a record as CSV, a header line first, one line per point and phase; a record
// of a check that ended early ends with a line of one field, "INCOMPLETE: <why>".
std::string PointsCsv(const CalibrationRecord& record);

// One line of a bench's input: an optional phase ("found" or "left", also "as-found",
// "as-left"), the percent of range, the reference pressure and optionally a meter's current.
struct BenchLine {
    bool asLeft = false;
    double percent = 0.0;
    double reference = 0.0;
    std::string referenceText; // as written in the line
    std::optional<double> meterMa;
};
// Nothing for a blank line, a comment (#) or a header; an error text for a line that is none of
// these and not a point.
struct BenchParse {
    std::optional<BenchLine> line;
    std::string error;
};
BenchParse ParseBenchLine(std::string_view text);

} // namespace lw::cal
