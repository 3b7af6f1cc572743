#pragma once

#ifdef _WIN32
#include "win32/CliInputWin32.h"
#else

#include "LineBuffer.h"

#include <csignal>
#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <string>

#include <cerrno>
#include <cstring>
#include <istream>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace lw {

// The stop signal taken, 0 for none (set by the handler StopSignals installs).
extern volatile std::sig_atomic_t gStopSignal;
extern "C" void OnStopSignal(int signal);

// SIGINT and SIGTERM while a subcommand runs that must finish what it started (a check writes
// the points measured, a loop test releases the output). They are taken only while the program
// waits (for a line, or while it holds), so it stops between steps, never inside a transaction.
// A signal the program was started ignoring stays ignored. One at a time.
class StopSignals {
public:
    StopSignals()
    {
        gStopSignal = 0;
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, &saved_);
        waitMask_ = saved_;
        struct sigaction action { };
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &previous_[i]);
            if (previous_[i].sa_handler == SIG_IGN)
                sigaction(kSignals[i], &previous_[i], nullptr);
            else
                sigdelset(&waitMask_, kSignals[i]);
        }
    }
    ~StopSignals()
    {
        // A signal still waiting reaches the handler (the check is over), then the previous
        // handling is back.
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The stop signal taken so far (one waiting is taken now), 0 for none.
    int Taken()
    {
        if (gStopSignal != 0)
            return gStopSignal;
        sigset_t waiting;
        sigpending(&waiting);
        for (const int signal : kSignals) {
            if (sigismember(&waiting, signal) != 1 || sigismember(&waitMask_, signal) == 1)
                continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            int taken = 0;
            if (sigwait(&one, &taken) == 0)
                gStopSignal = taken;
            break;
        }
        return gStopSignal;
    }
    // The signal mask while waiting for input: the stop signals let through.
    const sigset_t& WaitMask() const { return waitMask_; }

private:
    static constexpr int kSignals[] = { SIGTERM, SIGINT };
    sigset_t saved_ {}, waitMask_ {};
    struct sigaction previous_[2] {};
};

// "SIGINT", "SIGTERM", or "signal N".
std::string SignalName(int signal);

// Waits for `ms` milliseconds of real time; false when a stop signal came first.
bool HoldFor(StopSignals& signals, double ms);

// Lines as they come, from a stream (the tests' benches) or a descriptor (standard input, a
// file, a pipe, a terminal); waiting on a descriptor ends at a stop signal.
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
            pollfd ready { fd_, POLLIN, 0 };
            if (::ppoll(&ready, 1, nullptr, &signals_.WaitMask()) < 0) {
                if (errno == EINTR)
                    continue;
                error_ = std::strerror(errno);
                return Got::Failed;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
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
#endif
