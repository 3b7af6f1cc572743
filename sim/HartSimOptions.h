#pragma once

#include "TransmitterLine.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// What hart-sim was asked to do on its command line.
struct HartSimOptions {
    TransmitterConfig config;
    FaultKind fault = FaultKind::None;
    int faultCount = -1; // replies affected; -1 for all
    int faultEvery = 0; // every n-th reply suffers a fault, each kind in turn; 0 for none
    double turnaroundMs = 20.0;
    bool trace = false;
    // Each reply goes out the moment its request is complete: no turnaround, no line time.
    bool answerAtOnce = false;
    // Serve HART-IP on 127.0.0.1 at this port (0: any free one) instead of a pseudo-terminal.
    std::optional<int> hartIpPort;
    // The HART-IP server behaves as gateways met in the field do (HartIpServer).
    bool gatewayQuirks = false;
    // Polling addresses of several instruments sharing the line (MultidropConfigs); empty for
    // the one instrument of `config`.
    std::vector<int> instruments;
    // A file the applied pressure is read from whenever it changes while hart-sim runs: a number
    // in kPa and a newline. Empty for none.
    std::string pressureFile;
    bool help = false;
    bool version = false;

    // The instruments on the line: `config` alone, or one per address of `instruments`.
    std::vector<TransmitterConfig> Instruments() const;
};

// Parses the arguments after the program name; on a bad argument returns nothing and
// says why in `error`.
std::optional<HartSimOptions> ParseHartSimOptions(std::span<const std::string> args, std::string& error);

// The --help text.
std::string HartSimUsage();
// The --version line.
std::string HartSimVersion();

} // namespace lw
