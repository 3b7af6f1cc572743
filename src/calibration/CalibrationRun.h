#pragma once

#include "Calibration.h"
#include "CommandFields.h"

#include <optional>
#include <string>

namespace lw {
class InstrumentSession;
}

namespace lw::cal {

// A calibration check on the instrument the session has on line, step by step: read what the
// instrument is, measure test points, and adjust with the instrument's own trims (sensor trim
// at two pressures, D/A trim at 4 and 20 mA in fixed-current mode). Every command goes through
// the catalogue and the session's link, so writes are sent (and recorded) as the window's
// are; a current this run fixes is the session's fixed output until it is released. A failed step returns false and
// says why in `error`; nothing is retried beyond the link.
class CalibrationRun {
public:
    static constexpr int kDefaultSamples = 4;

    explicit CalibrationRun(InstrumentSession& session, int samples = kDefaultSamples);
    CalibrationRun(const CalibrationRun&) = delete;
    CalibrationRun& operator=(const CalibrationRun&) = delete;

    // Identity (commands 0, 13, 20) and range, unit, transfer function and damping (15).
    bool ReadInstrument(CalibrationRecord& record, std::string& error);

    // Reads PV (command 1) and loop current (command 2) `samples` times at the pressure the
    // technician applied. The PV must come in the range's unit.
    std::optional<Measurement> Measure(
        const Range& range, double percent, double reference, std::optional<double> meterMa, std::string& error);

    // Sensor trim: the reference pressure applied now is the lower (131) or upper (130) trim point.
    // The record's line shows the reference as entered (referenceText), or the number in the
    // fewest digits that read back as it.
    bool TrimSensor(
        const Range& range, bool upper, double reference, std::string& error, const std::string& referenceText = {});
    // Fixed-current mode at a current (command 40).
    bool FixCurrent(double ma, std::string& error);
    // D/A trim at 4 mA (45) or 20 mA (46) with the meter's reading of the fixed output.
    bool TrimOutput(bool gain, double meterMa, std::string& error);
    // Leaves fixed-current mode if this run entered it; true when the output follows the
    // process again (or was never fixed by it).
    bool ReleaseOutput(std::string& error);
    bool OutputFixed() const { return outputFixed_; }

    // One line per trim written, for the record.
    const std::vector<std::string>& Adjustments() const { return adjustments_; }

private:
    std::optional<Fields> Run(int command, const Fields& request, std::string& error);

    InstrumentSession& session_;
    int samples_;
    bool outputFixed_ = false;
    std::vector<std::string> adjustments_;
};

} // namespace lw::cal
