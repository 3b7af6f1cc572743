#include "CliCalibrate.h"

#include "CalibrationRun.h"
#include "FileCalls.h"
#include "Format.h"
#include "WholeFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <istream>
#include <iterator>
#include <optional>

#include <unistd.h>
#ifdef _WIN32
#include "win32/BenchInputWin32.h"
#else
#include <poll.h>
#endif

namespace lw {
CLI::App* AddCalibrate(CLI::App& app, CalibrateRequest& request)
{
    auto* c = app.add_subcommand("calibrate",
        "a calibration check from a bench's lines: [found|left,]PERCENT,REFERENCE[,CURRENT_MA] each, read as "
        "they arrive; the points as CSV and a PDF certificate");
    c->add_option("--input", request.input, "the bench's lines (default standard input)");
    c->add_option("--pdf", request.pdf, "certificate to write (PDF)");
    c->add_option("--csv", request.csv, "points to write (CSV)");
    c->add_flag("--letter", request.letter, "Letter paper (default A4)");
    c->add_option("--tolerance", request.tolerance, "percent of span, either way (default 0.25)")
        ->check(CLI::Range(0.001, 10.0));
    c->add_option("--samples", request.samples, "readings averaged per point (default 4)")->check(CLI::Range(1, 20));
    c->add_option("--technician", request.technician, "who checks");
    c->add_option("--notes", request.notes, "a remark for the certificate");
    c->add_option("--reference", request.referenceName, "reference equipment");
    c->add_option("--reference-serial", request.referenceSerial, "its serial number");
    c->add_option("--reference-due", request.referenceDue, "its calibration due date");
    return c;
}

namespace {

#ifndef _WIN32
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal)
{
    gStopSignal = signal;
}

// SIGINT and SIGTERM while a check runs. They are taken only while the bench's next line is
// awaited, so a check stops between points, never inside one, and what was measured is then
// written. A signal the program was started ignoring stays ignored.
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

std::string SignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : Format("signal %d", signal);
}

// The bench's lines as they come, from a stream (the tests' benches) or a descriptor (standard
// input, a file, a pipe); waiting on a descriptor ends at a stop signal.
class BenchInput {
public:
    enum class Got { Line, End, Stopped, Failed };

    BenchInput(std::istream* stream, int fd, StopSignals& signals)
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
            if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return Got::Line;
            }
            if (ended_) {
                if (buffer_.empty())
                    return Got::End;
                line = std::move(buffer_);
                buffer_.clear();
                return Got::Line;
            }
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
                ended_ = true;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    const std::string& Error() const { return error_; }

private:
    std::istream* stream_;
    int fd_;
    StopSignals& signals_;
    std::string buffer_, error_;
    bool ended_ = false;
};

#endif

// Why a check ended before the input did, and the exit code that says so.
struct Stop {
    int code = kExitUsage;
    std::string reason;
};

} // namespace

int RunCalibrate(CliSession& session, const CalibrateRequest& request, const CliPlatform& platform, std::ostream& out,
    std::ostream& err)
{
    const auto say = [&err](const std::string& line) { err << "loopwise-cli: calibrate: " << line << '\n'; };
    const auto fail = [&say](int code, const std::string& line) {
        say(line);
        return code;
    };
    if (!request.pdf.empty() && !platform.writeCertificate)
#ifdef _WIN32
        return fail(kExitUsage, "loopwise-cli.exe writes no PDF (the window's build does); --csv writes the points");
#else
        return fail(kExitUsage, "this build writes no PDF (it has no Qt); --csv writes the points");
#endif
    std::istream* stream = request.input == "-" ? platform.input : nullptr;
    int fd = STDIN_FILENO;
    if (request.input != "-") {
        fd = files::OpenForReading(request.input);
        if (fd < 0)
            return fail(kExitUsage, "cannot read " + request.input);
    }
    const struct CloseInput {
        int fd;
        ~CloseInput()
        {
            if (fd != STDIN_FILENO)
                ::close(fd);
        }
    } closeInput { fd };

    cal::CalibrationRecord record;
    record.tolerancePercent = request.tolerance;
    record.technician = request.technician;
    record.notes = request.notes;
    record.reference = { request.referenceName, request.referenceSerial, request.referenceDue };
    record.dateTime = cal::RecordTimeNow();
    cal::CalibrationRun run(session.Session(), request.samples);
    std::string error;
    if (!run.ReadInstrument(record, error))
        return fail(kExitNoReply, error);
    err << Format("calibrate: %s, range %g to %g %s, %s\n", record.identity.tag.c_str(), record.range.lower,
        record.range.upper, record.range.unit.c_str(), std::string(cal::TransferName(record.range.transfer)).c_str());

    StopSignals signals;
    BenchInput input(stream, fd, signals);
    std::optional<Stop> stop;
    int lineNumber = 0;
    for (std::string text;;) {
        const BenchInput::Got got = input.Next(text);
        if (got == BenchInput::Got::End)
            break;
        if (got == BenchInput::Got::Failed) {
            stop = Stop { kExitUsage, "cannot read " + request.input + ": " + input.Error() };
            break;
        }
        // Between points: a stop signal that came while the last one was measured ends it here.
        if (const int signal = signals.Taken(); signal != 0) {
            stop = Stop { 128 + signal, "interrupted by " + SignalName(signal) };
            break;
        }
        ++lineNumber;
        const cal::BenchParse parsed = cal::ParseBenchLine(text);
        if (!parsed.error.empty()) {
            stop = Stop { kExitUsage, Format("line %d: ", lineNumber) + parsed.error };
            break;
        }
        if (!parsed.line)
            continue;
        const cal::BenchLine& line = *parsed.line;
        auto measured = run.Measure(record.range, line.percent, line.reference, line.meterMa, error);
        if (!measured) {
            stop = Stop { kExitNoReply, error };
            break;
        }
        measured->referenceText = line.referenceText;
        auto& points = line.asLeft ? record.asLeft : record.asFound;
        points.push_back(cal::Judge(record.range, *measured, record.tolerancePercent));
        const cal::PointResult& p = points.back();
        out << Format("%s %g%% reference %s pv %.6g (%+.3f%%) current %.3f mA ideal %.3f (%+.3f%%) %s\n",
            line.asLeft ? "as-left" : "as-found", line.percent, cal::ReferenceText(p.measured).c_str(),
            p.measured.pv.mean, p.pvErrorPercent, p.currentMa, p.idealMa, p.currentErrorPercent,
            std::string(cal::Verdict(p.pass)).c_str());
        out.flush();
    }
    const std::size_t measured = record.asFound.size() + record.asLeft.size();
    if (measured == 0)
        return stop ? fail(stop->code, stop->reason) : fail(kExitUsage, "no test points in the input");
    if (stop) {
        say(stop->reason);
        record.incomplete = cal::StoppedAt(measured + 1, stop->reason);
    }

    // Each file whole or not at all: one that cannot be written leaves the file there as it was,
    // and the others are written all the same.
    std::string notWritten;
    const auto written = [&](bool ok, const std::string& why) {
        if (ok)
            return;
        say(why);
        if (notWritten.empty())
            notWritten = why;
    };
    if (!request.csv.empty()) {
        std::string why;
        const bool ok = WriteWholeFile(request.csv, cal::PointsCsv(record), why);
        written(ok, "cannot write " + request.csv + ": " + why);
    }
    if (!request.pdf.empty()) {
        std::string why;
        const bool ok = platform.writeCertificate(record, request.pdf, request.letter, why);
        written(ok, why);
    }
    if (!record.incomplete.empty())
        out << "result: INCOMPLETE: " << record.incomplete << '\n';
    else if (!notWritten.empty())
        out << "result: INCOMPLETE: " << notWritten << '\n';
    else
        out << "result: " << record.Result() << '\n';
    if (stop)
        return stop->code;
    if (!notWritten.empty())
        return kExitFile;
    return record.Passed() ? kExitDone : kExitOutOfTolerance;
}

} // namespace lw
