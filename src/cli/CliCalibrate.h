#pragma once

#include "CalibrationRun.h"
#include "CliSession.h"

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace lw {

// What `calibrate` was asked for.
struct CalibrateRequest {
    std::string input = "-"; // the bench's lines; "-" for standard input
    std::string pdf, csv; // where to write; empty for none
    bool letter = false;
    double tolerance = cal::kDefaultTolerancePercent;
    int samples = cal::CalibrationRun::kDefaultSamples;
    std::string technician, notes, referenceName, referenceSerial, referenceDue;
};

// The exit code of a check whose points did not all pass.
inline constexpr int kExitOutOfTolerance = 4;
// A check stopped by SIGINT or SIGTERM exits with 128 and the signal's number, as a shell
// reports a program the signal ended.

CLI::App* AddCalibrate(CLI::App& app, CalibrateRequest& request);

// The check on the instrument found: each line of the bench (percent of range, reference
// reading, optionally a meter's current, optionally after a phase) read as it arrives, so an
// automated pressure source can write a line once the pressure is settled; the instrument's
// PV and current averaged at each; a line per point on `out`; CSV and PDF written at the end,
// each whole or not at all. A check that stops early (a line that is not a point, no reply,
// SIGINT or SIGTERM while waiting for a line) keeps what it measured: the files are written
// marked INCOMPLETE, and the exit code says what stopped it. A reference reading far from the
// pressure of its percent (cal::ReferenceRefusal) is such a line. Input from a terminal is
// prompted for on `err`, and a line not taken there is said and asked for again. A file that cannot be written
// exits kExitFile; the result is PASS only when every point passed and every file is written.
int RunCalibrate(CliSession& session, const CalibrateRequest& request, const CliPlatform& platform, std::ostream& out,
    std::ostream& err);

} // namespace lw
