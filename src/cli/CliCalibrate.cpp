/*
 * Registers the calibrate subcommand and runs it. RunCalibrate first reads the instrument's
 * identity and range into a CalibrationRecord. It then takes the bench's lines one at a time: each
 * is parsed, checked against the pressure its percent implies, measured, judged, and printed at
 * once. After the input ends or a stop, the CSV and PDF are written from the same record. The exit
 * code is chosen in this order: a stop's code first, then a file failure, then pass or out of
 * tolerance.
 */
#include "CliCalibrate.h"

#include "CalibrationRun.h"
#include "CliInput.h"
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

namespace lw {
// Binds each option straight into the request's fields. The CLI::Range checks reject a tolerance
// outside 0.001..10 or a sample count outside 1..20 while the arguments are parsed, before any run
// starts.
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

// Why a check ended before the input did, and the exit code that says so.
struct Stop {
    // A Stop is only built with an explicit code; this default is never the one reported.
    int code = kExitUsage;
    std::string reason;
};

} // namespace

int RunCalibrate(CliSession& session, const CalibrateRequest& request, const CliPlatform& platform, std::ostream& out,
    std::ostream& err)
{
    const auto say = [&err](const std::string& line) { err << "loopwise-cli: calibrate: " << line << '\n'; };
    // Prints the line and returns the code, so each refusal below is a single return statement.
    const auto fail = [&say](int code, const std::string& line) {
        say(line);
        return code;
    };
    // A PDF request that this platform cannot serve is refused before the input is opened or the
    // instrument is contacted.
    if (!request.pdf.empty() && !platform.writeCertificate)
#ifdef _WIN32
        return fail(kExitUsage, "loopwise-cli.exe writes no PDF (the window's build does); --csv writes the points");
#else
        return fail(kExitUsage, "this build writes no PDF (it has no Qt); --csv writes the points");
#endif
    // Only "-" uses the platform's stream, and only if it has one; otherwise stream stays null and
    // lines are read from fd.
    std::istream* stream = request.input == "-" ? platform.input : nullptr;
    int fd = STDIN_FILENO;
    if (request.input != "-") {
        fd = files::OpenForReading(request.input);
        if (fd < 0)
            return fail(kExitUsage, "cannot read " + request.input);
    }
    // Closes a file opened here on every return path below, but never standard input.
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
    // Fills record.identity and record.range, which the summary line below and every later point
    // rely on; a failure here ends the run before any line is read.
    if (!run.ReadInstrument(record, error))
        return fail(kExitNoReply, error);
    err << Format("calibrate: %s, range %g to %g %s, %s\n", record.identity.tag.c_str(), record.range.lower,
        record.range.upper, record.range.unit.c_str(), std::string(cal::TransferName(record.range.transfer)).c_str());

    StopSignals signals;
    LineInput input(stream, fd, signals);
    // Someone typing at a terminal is told what is awaited, and a line not taken is asked for
    // again; a bench's file or pipe stops at it, the points measured kept.
    const bool typed = stream == nullptr && ::isatty(fd) == 1;
    std::optional<Stop> stop;
    int lineNumber = 0;
    for (std::string text;;) {
        if (typed)
            err << "calibrate: waiting for a point, [found|left,]PERCENT,REFERENCE[,CURRENT_MA] (Ctrl-D ends the "
                   "check, Ctrl-C stops it keeping the points measured)\n"
                << std::flush;
        // End leaves the loop normally. Failed records a stop that still keeps the points already
        // measured.
        const LineInput::Got got = input.Next(text);
        if (got == LineInput::Got::End)
            break;
        if (got == LineInput::Got::Failed) {
            stop = Stop { kExitUsage, "cannot read " + request.input + ": " + input.Error() };
            break;
        }
        // Between points: a stop signal that came while the last one was measured ends it here.
        if (const int signal = signals.Taken(); signal != 0) {
            // For example, SIGTERM (15) gives exit code 143.
            stop = Stop { 128 + signal, "interrupted by " + SignalName(signal) };
            break;
        }
        // Counts every line read, including those that yield no point, so messages name the line's
        // place in the input.
        ++lineNumber;
        const cal::BenchParse parsed = cal::ParseBenchLine(text);
        std::string refusal = parsed.error;
        // The reference reading is only checked once the line parsed and holds a point; it is
        // compared with the pressure at that percent of the range.
        if (refusal.empty() && parsed.line)
            refusal = cal::ReferenceRefusal(
                record.range, cal::PressureAt(record.range, parsed.line->percent), parsed.line->reference);
        if (!refusal.empty() && typed) {
            say(Format("line %d not taken: ", lineNumber) + refusal);
            continue;
        }
        if (!refusal.empty()) {
            stop = Stop { kExitUsage, Format("line %d: ", lineNumber) + refusal };
            break;
        }
        // A line that parsed with no error but holds no point is skipped without measuring.
        if (!parsed.line)
            continue;
        const cal::BenchLine& line = *parsed.line;
        auto measured = run.Measure(record.range, line.percent, line.reference, line.meterMa, error);
        if (!measured) {
            stop = Stop { kExitNoReply, error };
            break;
        }
        measured->referenceText = line.referenceText;
        // The line's phase decides whether the judged point joins the as-left or the as-found
        // list.
        auto& points = line.asLeft ? record.asLeft : record.asFound;
        points.push_back(cal::Judge(record.range, *measured, record.tolerancePercent));
        const cal::PointResult& p = points.back();
        out << Format("%s %g%% reference %s pv %.6g (%+.3f%%) current %.3f mA ideal %.3f (%+.3f%%) %s\n",
            line.asLeft ? "as-left" : "as-found", line.percent, cal::ReferenceText(p.measured).c_str(),
            p.measured.pv.mean, p.pvErrorPercent, p.currentMa, p.idealMa, p.currentErrorPercent,
            std::string(cal::Verdict(p.pass)).c_str());
        // Flushing after each point lets whatever drives the bench see the result before it writes
        // its next line.
        out.flush();
    }
    const std::size_t measured = record.asFound.size() + record.asLeft.size();
    // With nothing measured, no file is written and no result line is printed; the stop's reason,
    // or a plain usage error, is all that is reported.
    if (measured == 0)
        return stop ? fail(stop->code, stop->reason) : fail(kExitUsage, "no test points in the input");
    if (stop) {
        say(stop->reason);
        // The record names the point that was not reached. For example, with 3 points measured, it
        // is marked as stopped at point 4.
        record.incomplete = cal::StoppedAt(measured + 1, stop->reason);
    }

    // Each file whole or not at all: one that cannot be written leaves the file there as it was,
    // and the others are written all the same.
    std::string notWritten;
    // Says every failure as it happens but keeps only the first one, for the result line.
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
    // An early stop outranks a file that was not written, and either one outranks the PASS/FAIL
    // result.
    if (!record.incomplete.empty())
        out << "result: INCOMPLETE: " << record.incomplete << '\n';
    else if (!notWritten.empty())
        out << "result: INCOMPLETE: " << notWritten << '\n';
    else
        out << "result: " << record.Result() << '\n';
    // A stop's code comes first, then kExitFile, then kExitDone or kExitOutOfTolerance (4)
    // depending on whether every point passed.
    if (stop)
        return stop->code;
    if (!notWritten.empty())
        return kExitFile;
    return record.Passed() ? kExitDone : kExitOutOfTolerance;
}

} // namespace lw
