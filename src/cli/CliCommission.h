#pragma once

#include "CliSession.h"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace lw {

// What the commissioning subcommands were asked for.
struct CommissionRequest {
    std::vector<std::string> currents; // loop-test: the currents to fix, mA, in order
    double holdS = 5.0; // loop-test: seconds each current is held
    std::string point; // trim-output: "4" or "20"; trim-sensor: "lower" or "upper"
    std::string reading; // trim-output: the meter's mA; trim-sensor: the reference applied
    bool dryRun = false;
    bool json = false;
};

// The subcommands, to ask which one the command line chose.
struct CommissionCommands {
    CLI::App* loopTest = nullptr;
    CLI::App* trimOutput = nullptr;
    CLI::App* trimSensor = nullptr;
    CLI::App* clearChanged = nullptr;
    bool Parsed() const;
};

// loop-test, trim-output, trim-sensor and clear-changed, each with --dry-run.
CommissionCommands AddCommission(CLI::App& app, CommissionRequest& request);

// The entries checked before the port is opened: kExitDone, or kExitUsage and the reason on err.
int CheckCommission(const CommissionCommands& commands, const CommissionRequest& request, std::ostream& err);

// The subcommand chosen, on the instrument found. Every change is read back and reported as
// "item: before → after" (or in one JSON object); a dry run reads what it would change and
// writes nothing. An output this fixes is released however the run ends: its last step, on
// a refusal, no reply, a bad reading, or SIGINT/SIGTERM (then 128 plus the signal's number).
int RunCommission(const CommissionCommands& commands, const CommissionRequest& request, CliSession& session,
    const Identity& identity, const CliPlatform& platform, std::ostream& out, std::ostream& err);

// `write --dry-run`: the values by the names written, read as the instrument holds them, then
// printed as "name: before → VALUE (as entered)" (with json, one object with the list of
// changes); nothing is sent.
class WriteReadBack {
public:
    // entries: NAME=VALUE, as `write` takes them (already checked).
    WriteReadBack(CliSession& session, std::span<const std::string> entries);

    // kExitDone, or the exit code and the reason on err.
    int Before(std::ostream& err);
    void Planned(std::ostream& out, bool json) const;

private:
    // Each entry's value as `read` shows it; false with the exit code when a read failed.
    int ReadAll(std::vector<std::string>& shown, std::ostream& err);

    CliSession& session_;
    std::vector<std::string> names_, entered_;
    std::vector<std::string> before_;
};

} // namespace lw
