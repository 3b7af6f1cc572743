#pragma once

#include "CliSession.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace lw {

// Runs loopwise-cli on its arguments (the program name first): parses them, talks to the
// instrument and writes results to out, progress and errors to err, one line each. Returns the
// exit code: 0 done, 1 the instrument refused, 2 usage, 3 no reply.
// A certificate writer, where the program has one, lets calibrate write its PDF.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
    CertificateWriter writeCertificate = {});

// The same on a given clock and ports (tests: virtual time and simulated instruments).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliPlatform& platform);

} // namespace lw
