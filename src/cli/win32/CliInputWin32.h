#pragma once

// The waits a stop ends, on Windows: Ctrl+C (or Ctrl+Break, or the console closing) stops a
// check between points, or ends a loop test's hold, as SIGINT and SIGTERM do on POSIX. Included
// by CliInput.h in place of its POSIX classes.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <io.h>
#include <istream>
#include <string>
#include <windows.h>

#include "LineBuffer.h"

namespace lw {

inline std::atomic<int> gStopSignal { 0 };

// The console's stop events while a check runs, taken as SIGINT (Ctrl+C) or SIGTERM (Ctrl+Break,
// the console closing). The check stops between points; what was measured is then written.
class StopSignals {
public:
    StopSignals()
    {
        gStopSignal = 0;
        ::SetConsoleCtrlHandler(&StopSignals::OnConsoleEvent, TRUE);
    }
    ~StopSignals() { ::SetConsoleCtrlHandler(&StopSignals::OnConsoleEvent, FALSE); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int Taken() const { return gStopSignal; }

private:
    static BOOL WINAPI OnConsoleEvent(DWORD event)
    {
        gStopSignal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
        // Ctrl+C is taken; the console closing still ends the program once the handler returns.
        return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    }
};

inline std::string SignalName(int signal)
{
    return signal == SIGINT ? "Ctrl+C" : "Ctrl+Break";
}

// Waits for `ms` milliseconds of real time; false when a stop came first.
inline bool HoldFor(StopSignals& signals, double ms)
{
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(ms < 0.0 ? 0.0 : ms);
    for (;;) {
        if (signals.Taken() != 0)
            return false;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= until)
            return true;
        ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(until - now, 50)));
    }
}

// Lines as they come, from a stream (the tests' benches) or a descriptor (standard
// input, a file, a pipe). A read waiting at the console ends at Ctrl+C; on a pipe the stop is
// taken when the next line comes or the pipe ends.
class LineInput {
public:
    enum class Got { Line, End, Stopped, Failed };

    LineInput(std::istream* stream, int fd, StopSignals& signals)
        : stream_(stream)
        , fd_(fd)
        , signals_(signals)
    {
    }

    Got Next(std::string& line)
    {
        if (stream_ != nullptr)
            return std::getline(*stream_, line) ? Got::Line : Got::End;
        for (;;) {
            if (lines_.Take(line))
                return Got::Line;
            if (lines_.Ended())
                return Got::End;
            if (signals_.Taken() != 0)
                return Got::Stopped;
            char chunk[4096];
            const int n = ::_read(fd_, chunk, sizeof chunk);
            if (n < 0 && signals_.Taken() != 0)
                return Got::Stopped;
            if (n < 0) {
                error_ = std::strerror(errno);
                return Got::Failed;
            }
            if (n == 0)
                lines_.End();
            lines_.Append(chunk, static_cast<std::size_t>(n));
        }
    }

    const std::string& Error() const { return error_; }

private:
    std::istream* stream_;
    int fd_;
    StopSignals& signals_;
    LineBuffer lines_;
    std::string error_;
};

} // namespace lw
