#pragma once

#include <chrono>

namespace lw {

// Monotonic time in milliseconds with a sub-millisecond fraction.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double NowMs() const = 0;
};

// The program's clock: std::chrono::steady_clock, counted from construction.
class SteadyClock final : public Clock {
public:
    SteadyClock()
        : origin_(std::chrono::steady_clock::now())
    {
    }
    double NowMs() const override
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_).count();
    }

private:
    std::chrono::steady_clock::time_point origin_;
};

// Test clock: time moves only when told to.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double startMs = 1000.0)
        : now_(startMs)
    {
    }
    double NowMs() const override { return now_; }
    void AdvanceTo(double ms)
    {
        if (ms > now_)
            now_ = ms;
    }
    void Advance(double ms) { AdvanceTo(now_ + ms); }

private:
    double now_;
};

} // namespace lw
