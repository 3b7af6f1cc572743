#pragma once

#include "Calibration.h"
#include "CalibrationRun.h"

#include <optional>
#include <span>
#include <string>

namespace lw::cal {

enum class Phase { AsFound, AsLeft };

// What the technician enters at a test point.
struct PointEntry {
    double reference = 0.0;
    std::optional<double> meterMa; // the loop current on a reference meter, when read
    std::string referenceText {}; // the reference as entered; empty: the number stands for itself
};

// Which trims to make after the as-found points.
struct Adjustment {
    bool sensor = false; // sensor trim at the lower and upper range values
    bool output = false; // D/A trim at 4 and 20 mA
    bool Any() const { return sensor || output; }
};

// The technician's side of a check. Every question may be cancelled (nothing returned), which
// ends the check with the instrument's output following the process.
class Technician {
public:
    virtual ~Technician() = default;
    // Apply the pressure for a test point and enter the reference reading.
    virtual std::optional<PointEntry> AtPoint(Phase phase, std::size_t index, double percent, double pressure) = 0;
    // The as-found points are in the record: adjust, and how?
    virtual std::optional<Adjustment> ChooseAdjustment(const CalibrationRecord& record) = 0;
    // Apply the pressure of a sensor trim point and enter the reference reading (no meter).
    virtual std::optional<PointEntry> AtTrimPoint(bool upper, double pressure) = 0;
    // The output is fixed at this current: enter the meter's reading.
    virtual std::optional<double> MeterAtFixedCurrent(double ma) = 0;
    // A point measured and judged.
    virtual void PointJudged(Phase, const PointResult&) { }
    // A line for the progress shown.
    virtual void Progress(const std::string&) { }
    // The last answer was refused, for the reason given; the same question comes again.
    virtual void Refused(const std::string& why) { Progress(why); }
};

enum class CheckOutcome { Done, Cancelled, Failed };

// The whole check: the instrument read at the start, the points as found, the chosen trims,
// the points as left after any trim. The record holds what was done; on a cancel or a failure
// the output is released from fixed-current mode if the check fixed it (a failure to do so is
// added to `error`). A reference reading that cannot stand for the pressure asked for
// (ReferenceRefusal), and a sensor trim's upper reference too close to its lower one
// (TrimPairRefusal), are refused with the reason and asked for again: nothing is measured or
// trimmed at them.
CheckOutcome RunCheck(CalibrationRun& run, CalibrationRecord& record, std::span<const double> points,
    Technician& technician, std::string& error);

} // namespace lw::cal
