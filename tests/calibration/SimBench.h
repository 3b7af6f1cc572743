#pragma once

#include "CalibrationCheck.h"
#include "Clock.h"
#include "SimulatedPort.h"

#include <functional>
#include <optional>
#include <vector>

namespace lw::test {

// A bench around the simulated transmitter: it applies the pressure asked for exactly (so the
// reference reads what is applied), waits ten seconds for the damping to settle, and reads the
// loop on a meter as the simulator drives it. Pressures are in kPa, the simulator's unit.
struct SimBench {
    VirtualClock& clock;
    SimulatedPort& instrument;

    double Apply(double kPa)
    {
        instrument.Model().SetPressure(kPa);
        clock.Advance(10000.0);
        return kPa;
    }
    double Meter() { return instrument.Model().Process(clock.NowMs()).analogMa; }
};

// The technician at that bench: reads the meter at every point when `meter` is set, makes the
// given adjustment, and cancels at the question `cancelAt` (counted from 0 over all questions).
class BenchTechnician : public cal::Technician {
public:
    BenchTechnician(SimBench& bench, cal::Adjustment adjustment, bool meter = true)
        : bench_(bench)
        , adjustment_(adjustment)
        , meter_(meter)
    {
    }

    std::optional<int> cancelAt;
    std::vector<std::string> progress;
    std::vector<cal::PointResult> judged;

    std::optional<cal::PointEntry> AtPoint(cal::Phase, std::size_t, double, double pressure) override
    {
        if (Cancelled())
            return std::nullopt;
        const double reference = bench_.Apply(pressure);
        return cal::PointEntry { reference, meter_ ? std::optional(bench_.Meter()) : std::nullopt };
    }
    std::optional<cal::Adjustment> ChooseAdjustment(const cal::CalibrationRecord&) override
    {
        if (Cancelled())
            return std::nullopt;
        return adjustment_;
    }
    std::optional<cal::PointEntry> AtTrimPoint(bool, double pressure) override
    {
        if (Cancelled())
            return std::nullopt;
        return cal::PointEntry { bench_.Apply(pressure), std::nullopt, {} };
    }
    std::optional<double> MeterAtFixedCurrent(double) override
    {
        if (Cancelled())
            return std::nullopt;
        return bench_.Meter();
    }
    void PointJudged(cal::Phase, const cal::PointResult& result) override { judged.push_back(result); }
    void Progress(const std::string& line) override { progress.push_back(line); }

private:
    bool Cancelled() { return cancelAt && questions_++ == *cancelAt; }

    SimBench& bench_;
    cal::Adjustment adjustment_;
    bool meter_;
    int questions_ = 0;
};

} // namespace lw::test
