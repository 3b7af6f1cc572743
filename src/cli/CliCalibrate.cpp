#include "CliCalibrate.h"

#include "CalibrationRun.h"
#include "Format.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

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

int RunCalibrate(CliSession& session, const CalibrateRequest& request, const CliPlatform& platform, std::ostream& out,
    std::ostream& err)
{
    const auto fail = [&err](int code, const std::string& line) {
        err << "loopwise-cli: calibrate: " << line << '\n';
        return code;
    };
    if (!request.pdf.empty() && !platform.writeCertificate)
        return fail(kExitUsage, "this build writes no PDF (it has no Qt); --csv writes the points");
    std::ifstream file;
    std::istream* in = platform.input != nullptr ? platform.input : &std::cin;
    if (request.input != "-") {
        file.open(request.input);
        if (!file)
            return fail(kExitUsage, "cannot read " + request.input);
        in = &file;
    }

    cal::CalibrationRecord record;
    record.tolerancePercent = request.tolerance;
    record.technician = request.technician;
    record.notes = request.notes;
    record.reference = { request.referenceName, request.referenceSerial, request.referenceDue };
    record.dateTime = cal::RecordTimeNow();
    cal::CalibrationRun run(session.GetLink(), request.samples);
    std::string error;
    if (!run.ReadInstrument(record, error))
        return fail(kExitNoReply, error);
    err << Format("calibrate: %s, range %g to %g %s, %s\n", record.identity.tag.c_str(), record.range.lower,
        record.range.upper, record.range.unit.c_str(), std::string(cal::TransferName(record.range.transfer)).c_str());

    int lineNumber = 0;
    for (std::string text; std::getline(*in, text);) {
        ++lineNumber;
        const cal::BenchParse parsed = cal::ParseBenchLine(text);
        if (!parsed.error.empty())
            return fail(kExitUsage, Format("line %d: ", lineNumber) + parsed.error);
        if (!parsed.line)
            continue;
        const cal::BenchLine& line = *parsed.line;
        const auto measured = run.Measure(record.range, line.percent, line.reference, line.meterMa, error);
        if (!measured)
            return fail(kExitNoReply, error);
        auto& points = line.asLeft ? record.asLeft : record.asFound;
        points.push_back(cal::Judge(record.range, *measured, record.tolerancePercent));
        const cal::PointResult& p = points.back();
        out << Format("%s %g%% reference %.6g pv %.6g (%+.3f%%) current %.3f mA ideal %.3f (%+.3f%%) %s\n",
            line.asLeft ? "as-left" : "as-found", line.percent, line.reference, p.measured.pv.mean, p.pvErrorPercent,
            p.currentMa, p.idealMa, p.currentErrorPercent, std::string(cal::Verdict(p.pass)).c_str());
        out.flush();
    }
    if (record.asFound.empty() && record.asLeft.empty())
        return fail(kExitUsage, "no test points in the input");
    if (!request.csv.empty()) {
        std::ofstream csv(request.csv, std::ios::binary | std::ios::trunc);
        csv << cal::PointsCsv(record);
        if (!csv.flush())
            return fail(kExitUsage, "cannot write " + request.csv);
    }
    if (!request.pdf.empty() && !platform.writeCertificate(record, request.pdf, request.letter, error))
        return fail(kExitUsage, error);
    out << "result: " << cal::Verdict(record.Passed()) << '\n';
    return record.Passed() ? kExitDone : kExitOutOfTolerance;
}

} // namespace lw
