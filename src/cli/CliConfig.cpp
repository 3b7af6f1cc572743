/*
 * Carries out `config save`, `compare` and `restore`, and `journal`. Save reads every parameter
 * from the identified instrument, stamps the tool version and time, and writes the JSON
 * atomically. Compare and restore first load the file and then read the instrument. Compare prints
 * the rows that differ. Restore checks the identity, builds a plan of command steps, shows it
 * unless --yes is given, refuses values that a hand-typed write would fail, and then runs the
 * steps and reports each outcome. CheckConfigFile is meant to run before any instrument traffic.
 * Every command then reaches the instrument through SenderFor.
 */
#include "CliConfig.h"

#include "FileCalls.h"

#include "Configuration.h"
#include "Format.h"
#include "HexText.h"
#include "JsonWriter.h"
#include "WriteChecks.h"
#include "WriteJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include <unistd.h>

namespace lw {
namespace {

// Every reason and progress line on err carries the program's name and ends the line itself.
void Say(std::ostream& err, const std::string& line)
{
    err << "loopwise-cli: " << line << '\n';
}

// A value as a table cell: its shown text, then a space and the unit when it has one (text "12.5"
// with unit "mA" gives "12.5 mA"). A value missing on one side shows as "(none)".
std::string Cell(const ParameterValue* value)
{
    if (value == nullptr)
        return "(none)";
    const std::string unit = value->Unit();
    return value->Shown() + (unit.empty() ? "" : " " + unit);
}

// The instrument was found just before: each command follows the last reply, as the monitor
// loop's steps do.
CommandSender SenderFor(CliSession& session)
{
    // The sender holds the session by reference, so it must not outlive it. Each raw command goes
    // to the instrument the session is addressed to.
    return [&session](const CommandLayout& command, std::span<const std::uint8_t> data) {
        return session.RunRaw(command.number, data, LineStart::AsIs);
    };
}

int ReadInstrument(CliSession& session, const Identity& identity, Configuration& out, std::ostream& err)
{
    // Any outcome other than Done counts as no reply, even if some parameters were read.
    const ReadOutcome outcome = ReadConfiguration(SenderFor(session), identity.longAddress, out);
    if (outcome != ReadOutcome::Done) {
        Say(err, "no reply from the instrument");
        return kExitNoReply;
    }
    // Stamped on every read, so a file written by save records which tool made it and when.
    out.toolVersion = LOOPWISE_VERSION;
    out.savedAt = UtcTimestamp();
    return kExitDone;
}

// The file read and checked; nothing, the reason on err and *code (kExitFile: not read,
// kExitUsage: not a configuration file) otherwise.
std::optional<Configuration> LoadFile(const std::string& path, std::ostream& err, int* code = nullptr)
{
    // The two failures stay apart: a file that cannot be read gives kExitFile, while text that
    // does not parse gives kExitUsage and returns the empty result of ParseConfiguration.
    std::string error;
    const auto text = ReadWholeFile(path, &error);
    if (!text) {
        Say(err, error + "; nothing sent");
        if (code != nullptr)
            *code = kExitFile;
        return std::nullopt;
    }
    auto config = ParseConfiguration(*text, &error);
    if (!config) {
        Say(err, path + ": " + error + "; nothing sent");
        if (code != nullptr)
            *code = kExitUsage;
    }
    return config;
}

std::string CounterText(const Comparison& comparison, const Configuration& file, const Configuration& instrument)
{
    // The checks run in this order because counters of two instruments cannot be compared. An
    // empty counterMoved means the instrument keeps no counter. Only then does its value tell
    // whether the counter moved.
    if (!SameInstrument(file, instrument))
        return "the change counters are of two instruments";
    if (!comparison.counterMoved)
        return "the instrument keeps no change counter";
    if (!*comparison.counterMoved)
        return Format("the change counter has not moved since the file was saved (%u)", *file.identity.changeCounter);
    return Format("the change counter moved since the file was saved (%u, now %u)", *file.identity.changeCounter,
        *instrument.identity.changeCounter);
}

void ShowDifferences(const Comparison& comparison, const Configuration& file, const Configuration& instrument,
    bool json, std::ostream& out)
{
    const bool same = SameInstrument(file, instrument);
    // The JSON lists only the differing rows. counter-moved is null unless the file is from this
    // instrument and a counter exists.
    if (json) {
        out << "{\"differences\":[";
        bool first = true;
        for (const ConfigDifference& row : comparison.rows) {
            if (!row.differs)
                continue;
            out << (first ? "" : ",") << "{\"parameter\":" << JsonString(row.parameter->name)
                << ",\"file\":" << JsonString(Cell(row.file)) << ",\"instrument\":" << JsonString(Cell(row.instrument))
                << "}";
            first = false;
        }
        out << "],\"same-instrument\":" << (same ? "true" : "false") << ",\"counter-moved\":"
            << (same && comparison.counterMoved ? (*comparison.counterMoved ? "true" : "false") : "null") << "}\n";
        return;
    }
    if (same)
        out << Format("the file was saved from this instrument (device ID %u)\n", file.identity.deviceId);
    else
        out << Format("the file was saved from another instrument of this type (device ID %u; this one: %u): a "
                      "restore leaves its polling address, tags and burst settings unless --with-identity\n",
            file.identity.deviceId, instrument.identity.deviceId);
    // Text form: a line saying where the file came from, then a table with 20- and 32-wide
    // columns, then the count (singular for exactly 1) with the counter sentence.
    out << Format("%-20s %-32s %s\n", "parameter", "file", "instrument");
    for (const ConfigDifference& row : comparison.rows)
        if (row.differs)
            out << Format("%-20s %-32s %s\n", std::string(row.parameter->name).c_str(), Cell(row.file).c_str(),
                Cell(row.instrument).c_str());
    out << comparison.Differences() << (comparison.Differences() == 1 ? " difference; " : " differences; ")
        << CounterText(comparison, file, instrument) << '\n';
}

std::string Names(const std::vector<const ConfigParameter*>& parameters)
{
    // Comma-joined names, such as "tag, long-tag".
    std::string out;
    for (const ConfigParameter* p : parameters)
        out += (out.empty() ? "" : ", ") + std::string(p->name);
    return out;
}

// A parameter's name in words: "polling address".
std::string Words(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), '-', ' ');
    return out;
}

// What a change of an identity parameter does on the line. The polling address is probed
// first: only an answer tells whether another instrument is there.
std::string Meaning(const ConfigParameter& p, const ParameterValue& from, const ParameterValue& to, CliSession& session,
    const Identity& identity, const Configuration& instrument)
{
    // The parameter's new field values; a missing field reads as 0.
    const Fields next = to.Values();
    if (p.name == "polling-address") {
        const auto address = static_cast<int>(next.Uint("address").value_or(0));
        std::string there;
        // The probe addresses whatever answers at the new address, so the session is re-addressed
        // to the identified instrument right after. Without that, later commands would go to the
        // other instrument.
        if (const auto other = session.Probe(address, LineStart::AsIs); !other)
            there = Format("no instrument answered at %d just now", address);
        else if (other->longAddress == identity.longAddress)
            there = "it answers there already";
        else
            there = "where another instrument answers (long address " + BytesToHex(other->longAddress) + ")";
        session.Address(identity.longAddress);
        // A known loop current mode is kept as it is. Without one, the new address alone decides:
        // address 0 drives the loop current, and any other address holds it at 4 mA.
        std::string loop = instrument.loopCurrentMode
            ? (*instrument.loopCurrentMode != 0 ? "; its loop current mode stays: it drives the loop current"
                                                : "; its loop current mode stays: fixed at 4 mA")
            : (address == 0 ? "; an instrument of this revision then drives the loop current"
                            : "; an instrument of this revision then holds the loop current at 4 mA");
        return Format("the instrument will answer at %d, ", address) + there + loop;
    }
    if (p.name == "tag" || p.name == "long-tag")
        return "the instrument will be found by " + Words(p.name) + " " + to.Shown() + ", no longer by " + from.Shown();
    if (p.name == "burst-mode")
        return next.Uint("burst-mode").value_or(0) != 0
            ? "the instrument will send its replies unasked, on a line others share"
            : "the instrument stops sending unasked";
    if (p.name == "burst-command")
        return "bursts will carry command " + to.Shown();
    // Other parameters have no meaning line, so nothing is appended after their change.
    return {};
}

// One change of a plan: "name old → new", for identity parameters with what it does.
struct Change {
    // command is the step's command number, and line is the full text shown in the plan and in
    // identity notices.
    const ConfigParameter* parameter = nullptr;
    unsigned command = 0;
    std::string from, to, meaning, line;
};
std::vector<Change> ChangeLines(const RestoreStep& step, const Configuration& file, const Configuration& instrument,
    CliSession& session, const Identity& identity)
{
    std::vector<Change> lines;
    // One Change per parameter of the step. A meaning is added only for identity parameters
    // present on both sides. Building it probes the line for a polling address change, even when
    // nothing is then written.
    for (const ConfigParameter* p : step.parameters) {
        const ParameterValue* to = file.Find(p->name);
        const ParameterValue* from = instrument.Find(p->name);
        Change change { p, step.command->number, Cell(from), Cell(to), {}, {} };
        if (IsIdentityParameter(*p) && from != nullptr && to != nullptr)
            change.meaning = Meaning(*p, *from, *to, session, identity, instrument);
        // Such as "command N (NAME): tag A → B: the instrument will be found by tag B, no longer
        // by A".
        change.line = Format("command %u (%s): ", change.command, std::string(step.command->name).c_str())
            + Words(p->name) + " " + change.from + " → " + change.to
            + (change.meaning.empty() ? "" : ": " + change.meaning);
        lines.push_back(std::move(change));
    }
    return lines;
}

// The restore as one JSON document: the plan, whether it was written, and each step's outcome.
std::string RestoreJson(const std::vector<Change>& changes, const std::vector<RestoreStep>& plan, bool written)
{
    std::string out = "{\"plan\":[";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        out += (i > 0 ? "," : "") + std::string("{\"parameter\":") + JsonString(c.parameter->name)
            + Format(",\"command\":%u", c.command) + ",\"from\":" + JsonString(c.from) + ",\"to\":" + JsonString(c.to)
            + (c.meaning.empty() ? "" : ",\"meaning\":" + JsonString(c.meaning)) + "}";
    }
    out += std::string("],\"written\":") + (written ? "true" : "false") + ",\"results\":[";
    bool first = true;
    // Results exist only after a write, and only for steps no longer Pending. Steps that were
    // never reached are left out. Every parameter of a step gets that step's outcome.
    for (const RestoreStep& step : plan)
        for (const ConfigParameter* p : step.parameters)
            if (written && step.state != RestoreStep::State::Pending) {
                out += (first ? "" : ",") + std::string("{\"parameter\":") + JsonString(p->name)
                    + ",\"outcome\":" + JsonString(step.Outcome()) + "}";
                first = false;
            }
    return out + "]}\n";
}

int Restore(const ConfigRequest& request, CliSession& session, const Identity& identity, const Configuration& file,
    const Configuration& instrument, std::ostream& out, std::ostream& err)
{
    std::string reason;
    const RestoreCheck check = CheckRestore(file, instrument, &reason);
    // A different device type or a write-protected instrument stops the restore before any plan is
    // made. Another instrument of the same type only draws a warning, and --yes still writes to
    // it.
    if (check == RestoreCheck::AnotherDeviceType || check == RestoreCheck::WriteProtected) {
        Say(err, "restore: " + reason);
        return kExitRefused;
    }
    if (check == RestoreCheck::AnotherInstrument)
        Say(err,
            "restore: " + reason
                + (request.yes ? "; writing as --yes asks" : "; nothing written (--yes writes to it)"));
    // The polling address, tags and burst settings name an instrument on its line: they go only
    // back to the instrument they came from, or when asked for on their own.
    const bool withIdentity = SameInstrument(file, instrument) || request.withIdentity;
    const Comparison comparison = CompareConfigurations(file, instrument);
    std::vector<std::string> skipped;
    // Parameters the plan cannot write are reported one per line and left out of the plan.
    std::vector<RestoreStep> plan = PlanRestore(comparison, instrument, &skipped, withIdentity);
    for (const auto& line : skipped)
        Say(err, "restore: not written: " + line);
    // Lists the identity values that differ but stay as the instrument holds them, so the user
    // sees what --with-identity would change.
    if (!withIdentity) {
        std::string kept;
        for (const ConfigDifference& row : comparison.rows)
            if (row.differs && row.file != nullptr && IsIdentityParameter(*row.parameter))
                kept += (kept.empty() ? "" : ", ") + Words(row.parameter->name) + " " + Cell(row.instrument)
                    + " (file: " + Cell(row.file) + ")";
        if (!kept.empty())
            Say(err,
                "restore: the file is of another instrument: its identity is not written (--with-identity writes "
                "it); kept: "
                    + kept);
    }
    // With an empty plan the run succeeds. JSON still gets its document, with an empty plan and
    // written false.
    if (plan.empty()) {
        out << (request.json ? RestoreJson({}, plan, false)
                             : "nothing to write: the instrument holds the file's values\n");
        return kExitDone;
    }
    // The file's values pass the checks a write typed by hand passes, or nothing goes.
    const std::vector<std::string> refusals = CheckRestoreValues(plan);
    // The change lines are built for the dry run, for the JSON plan, and for the identity notices
    // during the write.
    std::vector<Change> changes;
    for (const RestoreStep& step : plan)
        for (Change& change : ChangeLines(step, file, instrument, session, identity))
            changes.push_back(std::move(change));
    // JSON prints the unwritten plan when this is a dry run or when the values are refused. With
    // --yes and no refusals, the single document comes only after the write, with written true.
    if (request.json && (!request.yes || !refusals.empty()))
        out << RestoreJson(changes, plan, false);
    else if (!request.yes) {
        out << "would write:\n";
        for (const Change& change : changes)
            out << "  " << change.line << '\n';
    }
    for (const auto& line : refusals)
        Say(err, "restore: refused: " + line);
    // Refused values end the run with kExitUsage even with --yes, after every refusal has been
    // listed.
    if (!refusals.empty()) {
        Say(err, "restore: nothing written: the file holds values no write may carry");
        return kExitUsage;
    }
    if (!request.yes) {
        Say(err, "restore: nothing written (--yes writes these)");
        return kExitDone;
    }
    // Identity taken to another instrument, and any move of the polling address, is said as it
    // goes, whoever asked for it.
    const bool same = SameInstrument(file, instrument);
    for (const Change& change : changes)
        if (IsIdentityParameter(*change.parameter) && (!same || change.parameter->name == "polling-address"))
            Say(err, "restore: " + change.line);
    // Each step's outcome is printed and flushed as soon as it is known, so progress shows while
    // the write is still running.
    const bool finished = RunRestore(plan, file, SenderFor(session), [&](const RestoreStep& step) {
        if (!request.json)
            out << Names(step.parameters) << ": " << step.Outcome() << '\n' << std::flush;
    });
    if (request.json)
        out << RestoreJson(changes, plan, true);
    // A lost reply splits the plan into written steps, steps whose outcome is unknown and steps
    // not written, so the user can tell what the instrument now holds.
    if (!finished) {
        const RestoreSummary summary = SummariseRestore(plan);
        Say(err, "restore: stopped: no reply from the instrument");
        Say(err, "restore: written: " + summary.written);
        Say(err, std::string("restore: ") + kNoReplyOutcome + ": " + summary.unknown);
        Say(err, "restore: not written: " + summary.unwritten);
        return kExitNoReply;
    }
    // A finished run in which any step ended other than Done (for example refused by the
    // instrument) exits with kExitRefused.
    const bool allDone = std::all_of(
        plan.begin(), plan.end(), [](const RestoreStep& s) { return s.state == RestoreStep::State::Done; });
    return allDone ? kExitDone : kExitRefused;
}

} // namespace

namespace {

// A folder's name as the user typed it (UTF-8 on every system).
std::string Utf8Name(const std::filesystem::path& folder)
{
    // The UTF-8 bytes are copied one for one into a std::string.
    const std::u8string name = folder.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

std::optional<std::string> CannotWriteBeside(const std::string& path)
{
    // A bare file name is written in the current folder, so "." is checked.
    const std::filesystem::path folder
        = files::PathOf(path).has_parent_path() ? files::PathOf(path).parent_path() : ".";
    std::error_code ec;
    // The error_code overload does not throw. When the status cannot be read, exists() is false
    // and the folder is reported missing.
    const auto status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status))
        return "cannot write " + path + ": the folder " + Utf8Name(folder) + " does not exist";
    if (!std::filesystem::is_directory(status))
        return "cannot write " + path + ": " + Utf8Name(folder) + " is not a folder";
    // The reason is strerror(errno) as MayWriteIn left errno.
    if (!files::MayWriteIn(folder))
        return "cannot write " + path + ": " + Utf8Name(folder) + ": " + std::strerror(errno);
    return std::nullopt;
}

int CheckConfigFile(const ConfigRequest& request, std::ostream& err)
{
    // Save only needs a writable folder. Compare and restore parse the whole file now and load it
    // again in RunConfig.
    if (request.action == "save") {
        if (const auto why = CannotWriteBeside(request.file)) {
            Say(err, "save: " + *why + "; nothing sent");
            return kExitFile;
        }
        return kExitDone;
    }
    int code = kExitDone;
    return LoadFile(request.file, err, &code) ? kExitDone : code;
}

int RunConfig(
    const ConfigRequest& request, CliSession& session, const Identity& identity, std::ostream& out, std::ostream& err)
{
    Configuration instrument;
    if (request.action == "save") {
        if (const int code = ReadInstrument(session, identity, instrument, err); code != kExitDone)
            return code;
        // Parameters the instrument refused are still saved and counted. Each one is also reported
        // with its shown text.
        for (const ParameterValue& v : instrument.parameters)
            if (v.refusal)
                Say(err, "save: " + std::string(v.parameter->name) + ": " + v.Shown());
        std::string error;
        if (!WriteFileAtomically(request.file, ConfigurationJson(instrument), &error)) {
            Say(err, "save: " + error);
            return kExitFile;
        }
        if (request.json) {
            std::string refused;
            for (const ParameterValue& v : instrument.parameters)
                if (v.refusal)
                    refused += (refused.empty() ? "" : ",") + JsonString(v.parameter->name);
            out << Format("{\"saved\":%zu,\"file\":", instrument.parameters.size()) << JsonString(request.file)
                << ",\"refused\":[" << refused << "]}\n";
        } else {
            out << "saved " << instrument.parameters.size() << " parameters to " << request.file << '\n';
        }
        return kExitDone;
    }
    // fileCode is overwritten by LoadFile whenever it fails.
    int fileCode = kExitUsage;
    const auto file = LoadFile(request.file, err, &fileCode);
    if (!file)
        return fileCode;
    if (const int code = ReadInstrument(session, identity, instrument, err); code != kExitDone)
        return code;
    if (request.action == "compare") {
        // The same identity check as a restore's, said before any difference.
        std::string reason;
        const RestoreCheck check = CheckRestore(*file, instrument, &reason);
        // Only a different device type stops a compare. The restore reason ends in ": nothing
        // written", which is replaced by ": nothing compared".
        if (check == RestoreCheck::AnotherDeviceType) {
            const std::string_view written = ": nothing written";
            if (reason.ends_with(written))
                reason.resize(reason.size() - written.size());
            Say(err, "compare: " + reason + ": nothing compared");
            return kExitRefused;
        }
        const Comparison comparison = CompareConfigurations(*file, instrument);
        ShowDifferences(comparison, *file, instrument, request.json, out);
        // kExitDifferences tells scripts that at least one parameter differs.
        return comparison.Differences() > 0 ? kExitDifferences : kExitDone;
    }
    return Restore(request, session, identity, *file, instrument, out, err);
}

int ShowJournal(bool json, std::ostream& out, std::ostream& err)
{
    const std::string path = WriteJournal::DefaultPath();
    std::size_t unreadable = 0;
    // Lines that do not parse are counted, skipped, and reported once after the listing. The exit
    // code is always kExitDone, even for an empty or missing journal.
    const auto entries = WriteJournal::ReadEntries(path, &unreadable);
    if (json) {
        out << "[";
        for (std::size_t i = 0; i < entries.size(); ++i)
            out << (i > 0 ? ",\n" : "") << WriteJournal::EntryJson(entries[i]);
        out << "]\n";
    } else {
        for (const JournalEntry& e : entries)
            out << e.time << "  " << e.longAddress << "  " << Format("%3d", e.command) << "  " << e.parameter << "  "
                << (e.before ? *e.before : std::string("?")) << " -> " << e.sent << "  " << e.response << '\n';
    }
    if (unreadable > 0)
        Say(err, Format("journal: %zu unreadable lines skipped in ", unreadable) + path);
    return kExitDone;
}

} // namespace lw
