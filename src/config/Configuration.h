#pragma once

#include "Catalogue.h"
#include "ConfigParameters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// Sends one command with its request data; the reply's payload from the response code on, or
// nothing when no reply came (a communication failure).
using CommandSender = std::function<std::optional<std::vector<std::uint8_t>>(
    const CommandLayout& command, std::span<const std::uint8_t> data)>;

inline constexpr int kConfigSchemaVersion = 1;

// Who the instrument is, from command 0.
struct ConfigIdentity {
    std::uint32_t manufacturer = 0;
    std::uint32_t deviceType = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t universalRevision = 0, deviceRevision = 0, softwareRevision = 0, hardwareRevision = 0;
    std::array<std::uint8_t, 5> longAddress {};
    // Revision 7 instruments count their configuration changes.
    std::optional<std::uint32_t> changeCounter;
    // The 16-bit manufacturer identification of a revision 7 instrument, as read (a file does
    // not keep it).
    std::optional<std::uint32_t> manufacturerCode;
};

// A parameter written or read by a command only the transmitter maker's instruments take is
// held in a configuration only of such an instrument (a file kept no maker, the instrument's
// own identity decides).
bool HeldFor(const ConfigParameter& parameter, const ConfigIdentity& instrument);

// One parameter as read: each field's bytes as they travel, or the instrument's refusal.
struct ParameterValue {
    const ConfigParameter* parameter = nullptr;
    std::optional<std::uint8_t> refusal; // the response code when the instrument refused to read it
    std::vector<std::vector<std::uint8_t>> wire; // one per parameter field, in order
    DateOrder dates = DateOrder::YearMonthDay; // how the instrument orders a date's bytes

    // The value as a person reads it ("0.5", "lower=0 upper=100"), its unit ("s", "kPa"),
    // or "refused: <words>".
    std::string Shown() const;
    std::string Unit() const;
    // The fields decoded, named as the read command's reply names them.
    Fields Values() const;
    bool SameAs(const ParameterValue& other) const { return refusal == other.refusal && wire == other.wire; }
};

// A parameter's value from a reply payload of its read command (from the response code on):
// the bytes of its fields, or a refusal when the reply lacks them or carries an error code.
// `dates`: the order of the instrument that replied.
ParameterValue ValueFromReply(
    const ConfigParameter& parameter, std::span<const std::uint8_t> payload, DateOrder dates = DateOrder::YearMonthDay);
// How the instrument of this identity orders its date.
DateOrder DatesOf(const ConfigIdentity& identity);

struct Configuration {
    std::string toolVersion;
    std::string savedAt; // ISO 8601, UTC
    ConfigIdentity identity;
    std::vector<ParameterValue> parameters; // in the order of ConfigParameters()
    // Read from the instrument with its polling address (command 7), never saved: whether it
    // drives its loop current (1) or holds it at 4 mA (0). Nothing when the reply has no such
    // byte (instruments before universal revision 6 derive it from the address).
    std::optional<std::uint8_t> loopCurrentMode;

    const ParameterValue* Find(std::string_view name) const;
};

// Progress of a read: parameters done of total; returning false cancels.
using ConfigProgress = std::function<bool(std::size_t done, std::size_t total)>;

enum class ReadOutcome { Done, NoReply, Cancelled };

// Reads command 0 and every parameter, each read command sent once. On NoReply or Cancelled
// the configuration holds what was read so far.
ReadOutcome ReadConfiguration(const CommandSender& send, const std::array<std::uint8_t, 5>& longAddress,
    Configuration& out, const ConfigProgress& progress = {});

// The read commands a full read sends, command 0 first.
std::vector<std::uint8_t> ConfigReadCommands();

// The current UTC time as "2026-12-13T09:51:09Z".
std::string UtcTimestamp();

// The file's text: one JSON object, two-space indented.
std::string ConfigurationJson(const Configuration& config);

// Reads a configuration file's text strictly: on any error nothing, and *error says the line
// and the reason ("line 7: ...").
std::optional<Configuration> ParseConfiguration(std::string_view text, std::string* error);

// Writes the file whole (WholeFile): a failure leaves the old file as it was, and *error says
// why. A symbolic link at the path stays and the file it names is written.
bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error);
// The most a configuration file may hold; a real one is a few kilobytes.
inline constexpr std::size_t kMaxConfigFileBytes = 1 << 20;
// The whole file; nothing and *error when it cannot be read or is larger than
// kMaxConfigFileBytes ("PATH: file too large: N bytes, at most 1048576", known before
// anything is read when the file says its size).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error);

// One row of a comparison.
struct ConfigDifference {
    const ConfigParameter* parameter = nullptr;
    const ParameterValue* file = nullptr; // nullptr: the file lacks it
    const ParameterValue* instrument = nullptr;
    bool differs = false;
};

struct Comparison {
    std::vector<ConfigDifference> rows; // every parameter, in list order
    // Both counters known and unequal; nothing when either instrument has no counter.
    std::optional<bool> counterMoved;
    std::size_t Differences() const;
};

Comparison CompareConfigurations(const Configuration& file, const Configuration& instrument);

// Why a restore may not start, or must ask first.
enum class RestoreCheck { Allowed, AnotherInstrument, AnotherDeviceType, WriteProtected };
RestoreCheck CheckRestore(const Configuration& file, const Configuration& instrument, std::string* reason);

// One write of a restore: the command, the parameters it carries, its request data.
struct RestoreStep {
    const CommandLayout* command = nullptr;
    std::vector<const ConfigParameter*> parameters;
    std::vector<std::uint8_t> data;

    enum class State { Pending, Done, Refused, ReadBackDiffers, NoReply } state = State::Pending;
    std::uint8_t responseCode = 0;
    std::string Outcome() const; // "done", "refused: <words> (response code n)", kNoReplyOutcome, ...
};

// A write sent without an answer, in the restore's outcomes and the write journal alike.
inline constexpr const char* kNoReplyOutcome = "no reply: not known whether written";

// The writes that make the instrument hold the file's values: differences only, one write per
// command, in the list's order. A difference the file holds no value for (refused when saved)
// is left out and named in *skipped; the identity parameters (IsIdentityParameter) are left out
// without withIdentity, unnamed (the caller knows). A polling address write carries the loop current mode the
// instrument holds, where it reported one, so that moving the address leaves the loop current as it was.
std::vector<RestoreStep> PlanRestore(const Comparison& comparison, const Configuration& instrument,
    std::vector<std::string>* skipped = nullptr, bool withIdentity = true);

// Whether a restore from this file writes the identity parameters by default: only to the
// instrument the file was saved from (same type and device ID).
bool SameInstrument(const Configuration& file, const Configuration& instrument);

// What a restore wrote (done, or written but read back otherwise), what it sent without an
// answer (not known whether written) and what it did not write (refused, or never sent), as
// ", "-separated parameter names; "nothing" for none.
struct RestoreSummary {
    std::string written, unknown, unwritten;
};
RestoreSummary SummariseRestore(const std::vector<RestoreStep>& plan);

// Sends the plan's writes in order, reading each one back; stops at the first communication
// failure. A refusal marks its step and goes on with the next. Returns false when it stopped.
// after(step) is called after each step.
bool RunRestore(std::vector<RestoreStep>& plan, const Configuration& file, const CommandSender& send,
    const std::function<void(const RestoreStep&)>& after = {});

} // namespace lw
