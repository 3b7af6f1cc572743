/*
 * Runs one calibration check as a fixed sequence. RunCheck reads the instrument, then measures and
 * judges the as-found points. It then asks the technician for an adjustment, applies any sensor
 * and output trims, and measures the as-left points when a trim was chosen. The local Steps class
 * shares the run, record, technician and error string among the steps. Its outcome field ends as
 * Done, Cancelled or Failed. Each step returns false to stop the rest, but the adjustment list is
 * copied and the output released however the sequence stopped.
 */
#include "CalibrationCheck.h"

#include "Format.h"

namespace lw::cal {
namespace {

// Each step: true to go on; false when cancelled or failed, the outcome set.
class Steps {
public:
    Steps(CalibrationRun& run, CalibrationRecord& record, Technician& technician, std::string& error)
        : run_(run)
        , record_(record)
        , technician_(technician)
        , error_(error)
    {
    }

    CheckOutcome outcome = CheckOutcome::Done;

    // Clears the phase's results first, so running a phase again replaces them. After each refusal
    // the technician is asked again, until an acceptable reading arrives or none does, which
    // cancels. A failed measurement fails with run_'s error, and the points judged so far stay in
    // the record.
    bool Points(Phase phase, std::span<const double> points)
    {
        auto& results = phase == Phase::AsFound ? record_.asFound : record_.asLeft;
        results.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double pressure = PressureAt(record_.range, points[i]);
            std::optional<PointEntry> entry;
            for (;;) {
                entry = technician_.AtPoint(phase, i, points[i], pressure);
                if (!entry)
                    return Cancel();
                const std::string refusal = ReferenceRefusal(record_.range, pressure, entry->reference);
                if (refusal.empty())
                    break;
                technician_.Refused(Format("point %g %%: ", points[i]) + refusal);
            }
            auto measured = run_.Measure(record_.range, points[i], entry->reference, entry->meterMa, error_);
            if (!measured)
                return Fail();
            // Measure receives only the number, so the entered text is attached afterwards.
            measured->referenceText = entry->referenceText;
            results.push_back(Judge(record_.range, *measured, record_.tolerancePercent));
            technician_.PointJudged(phase, results.back());
        }
        return true;
    }

    // Trims the sensor lower then upper. The upper reference must also lie far enough from the
    // lower reference actually entered; lower is read only on the upper pass. The output is fixed
    // at 4 then 20 mA, and each is trimmed with the meter reading the technician gives. The output
    // is then released before any as-left point.
    bool Adjust(const Adjustment& adjustment)
    {
        const Range& range = record_.range;
        if (adjustment.sensor) {
            double lower = range.lower;
            for (const bool upper : { false, true }) {
                const double asked = upper ? range.upper : range.lower;
                std::optional<PointEntry> entry;
                for (;;) {
                    entry = technician_.AtTrimPoint(upper, asked);
                    if (!entry)
                        return Cancel();
                    std::string refusal = ReferenceRefusal(range, asked, entry->reference);
                    if (refusal.empty() && upper)
                        refusal = TrimPairRefusal(range, lower, entry->reference);
                    if (refusal.empty())
                        break;
                    technician_.Refused((upper ? "upper sensor trim: " : "lower sensor trim: ") + refusal);
                }
                if (!run_.TrimSensor(range, upper, entry->reference, error_, entry->referenceText))
                    return Fail();
                lower = entry->reference;
                technician_.Progress(run_.Adjustments().back());
            }
        }
        if (adjustment.output) {
            for (const double ma : { 4.0, 20.0 }) {
                if (!run_.FixCurrent(ma, error_))
                    return Fail();
                const auto reading = technician_.MeterAtFixedCurrent(ma);
                if (!reading)
                    return Cancel();
                // The loop holds exactly 4.0 and 20.0, so the equality picks the upper trim.
                if (!run_.TrimOutput(ma == 20.0, *reading, error_))
                    return Fail();
                technician_.Progress(run_.Adjustments().back());
            }
            if (!run_.ReleaseOutput(error_))
                return Fail();
        }
        return true;
    }

    // Leaves the output as it was found whatever ended the check.
    void Release()
    {
        std::string why;
        if (run_.ReleaseOutput(why))
            return;
        // Appended to any earlier error, and it turns only Done into Failed; an earlier Cancelled
        // or Failed stays.
        error_ += (error_.empty() ? "" : "; ") + ("the output is still fixed: " + why);
        if (outcome == CheckOutcome::Done)
            outcome = CheckOutcome::Failed;
    }

private:
    bool Cancel()
    {
        outcome = CheckOutcome::Cancelled;
        return false;
    }
    bool Fail()
    {
        outcome = CheckOutcome::Failed;
        return false;
    }

    CalibrationRun& run_;
    CalibrationRecord& record_;
    Technician& technician_;
    std::string& error_;
};

} // namespace

// An empty point list fails before the instrument is read. A failed read returns without calling
// Release.
CheckOutcome RunCheck(CalibrationRun& run, CalibrationRecord& record, std::span<const double> points,
    Technician& technician, std::string& error)
{
    if (points.empty()) {
        error = "no test points";
        return CheckOutcome::Failed;
    }
    if (!run.ReadInstrument(record, error))
        return CheckOutcome::Failed;
    technician.Progress(Format("%s: range %g to %g %s, %s", record.identity.tag.c_str(), record.range.lower,
        record.range.upper, record.range.unit.c_str(), std::string(TransferName(record.range.transfer)).c_str()));
    Steps steps(run, record, technician, error);
    bool going = steps.Points(Phase::AsFound, points);
    if (going) {
        const auto adjustment = technician.ChooseAdjustment(record);
        // A declined choice cancels, and going stays false, so neither Adjust nor the as-left
        // points run.
        if (!adjustment)
            steps.outcome = CheckOutcome::Cancelled;
        going = adjustment && steps.Adjust(*adjustment);
        record.adjustments = run.Adjustments();
        // Without any trim, asLeft stays empty, and Passed judges the as-found points.
        if (going && adjustment->Any())
            going = steps.Points(Phase::AsLeft, points);
    }
    // Copied again here, so trims written before a later failure or cancel are still recorded.
    record.adjustments = run.Adjustments();
    steps.Release();
    return steps.outcome;
}

} // namespace lw::cal
