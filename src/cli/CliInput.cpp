/*
 * POSIX stop handling: the handler only records the signal number in gStopSignal.
 * StopSignals::Taken and HoldFor check it between steps.
 */
#include "CliInput.h"

#ifndef _WIN32

#include "Format.h"

#include <time.h>

namespace lw {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal)
{
    gStopSignal = signal;
}

std::string SignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : Format("signal %d", signal);
}

bool HoldFor(StopSignals& signals, double ms)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The deadline in milliseconds on the monotonic clock, so changes to the wall clock do not
    // shorten or stretch the hold.
    const double until = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 + ms;
    for (;;) {
        if (signals.Taken() != 0)
            return false;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = until - (static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
        if (left <= 0.0)
            return true;
        const auto ns = static_cast<long long>(left * 1e6);
        const timespec wait { static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL) };
        ::ppoll(nullptr, 0, &wait, &signals.WaitMask());
    }
}

} // namespace lw
#endif
