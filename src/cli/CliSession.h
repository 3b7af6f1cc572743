#pragma once

#include "Calibration.h"
#include "Catalogue.h"
#include "Clock.h"
#include "CommandRun.h"
#include "ConnectionState.h"
#include "InstrumentSession.h"
#include "LinkEvents.h"
#include "SerialPort.h"
#include "WriteJournal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lw {

class Link;

// The program's exit codes, one table for every subcommand: 0 done; 1 the instrument refused
// (or the file is for another instrument type, or it is write-protected); 2 usage, or a value
// refused before anything was sent; 3 no instrument answered; 4 out of tolerance (calibrate);
// 5 a local file could not be read or written (the file already there is kept as it was);
// 6 differences found (config compare); 130 interrupted.
enum ExitCode : int {
    kExitDone = 0,
    kExitRefused = 1,
    kExitUsage = 2,
    kExitNoReply = 3,
    // 4: kExitOutOfTolerance, beside the calibration check (CliCalibrate.h)
    kExitFile = 5,
    kExitDifferences = 6,
    kExitInterrupted = 130,
};

// How to reach the instrument.
struct Target {
    std::string port;
    int pollingAddress = 0;
    std::optional<std::array<std::uint8_t, 5>> longAddress; // given: no probe
    bool secondary = false;
    bool verbose = false; // the link's log lines on stderr
    std::optional<int> ipReplyTimeoutMs; // HART-IP ports: the wait for each reply; the port's default when none
    bool journal = true; // every write goes to the user's write journal
};

// Writes a calibration certificate (PDF) to a path, A4 or Letter; false and why when it cannot.
using CertificateWriter = std::function<bool(
    const cal::CalibrationRecord& record, const std::string& path, bool letter, std::string& error)>;

// What the program takes from the system: the clock and a port for a name; where Qt is at
// hand, the certificate writer; the bench's lines for calibrate (standard input when none).
struct CliPlatform {
    Clock& clock;
    std::function<std::unique_ptr<SerialPort>(const std::string& name)> makePort;
    CertificateWriter writeCertificate {};
    std::istream* input = nullptr;
};

// The port, the link and the instrument on it, for one run of the program. Discovery is the
// window's (the instrument session's): the command 0 probe in a short frame to the polling
// address, then long frames.
class CliSession final : private LinkEvents {
public:
    CliSession(Target target, const CliPlatform& platform);
    ~CliSession() override;

    // Opens the port; false and a one-line reason when it cannot be opened.
    bool Open(std::string& error);
    // After Open failed: whether the name names no port at all (no such device file, a HART-IP
    // name that is not well made or whose host does not resolve): a usage error, not a silent
    // instrument.
    bool NameNamesNothing() const { return nameNamesNothing_; }
    // Finds the instrument: probes the polling address (or asks command 0 at the long
    // address) and switches to long frames. Nothing when no instrument answered.
    std::optional<Identity> Identify();
    // Probes one polling address in short frames, with the link's retry count of attempts; the
    // identity when an instrument answered.
    // Leaves the link in short frames (for the next probe). A search empties the line before
    // its first probe only, as the window's does.
    std::optional<Identity> Probe(int address, LineStart start = LineStart::Prepare);
    // Switches to long frames at this instrument's long address.
    void Address(const std::array<std::uint8_t, 5>& longAddress);
    // One catalogue command with its request data; nothing when no reply came.
    std::optional<CommandReply> Run(
        const CommandLayout& command, std::span<const std::uint8_t> data, LineStart start = LineStart::Prepare);
    // A command whose request carries no values (fixed bytes at most).
    std::optional<CommandReply> Run(const CommandLayout& command);
    // Any command number with raw data; the reply's payload (from the response code on).
    std::optional<std::vector<std::uint8_t>> RunRaw(
        int command, std::span<const std::uint8_t> data, LineStart start = LineStart::Prepare);

    // The instrument session on this run's link.
    InstrumentSession& Session() { return session_; }
    // Why a line of the write journal could not be written; empty when every line was.
    const std::string& JournalError() const { return journal_.LastError(); }

private:
    void Log(const std::string& line) override;
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }

    Target target_;
    const CliPlatform& platform_;
    ConnectionState state_;
    std::unique_ptr<Link> link_;
    InstrumentSession session_;
    std::unique_ptr<SerialPort> port_;
    bool nameNamesNothing_ = false;
    // Every write this run sends goes to the user's write journal (unless the target says not).
    WriteJournal journal_ { WriteJournal::DefaultPath() };
};

} // namespace lw
