#include "CliConfig.h"

#include "Configuration.h"
#include "Format.h"
#include "JsonWriter.h"
#include "WriteChecks.h"
#include "WriteJournal.h"

#include <ostream>

namespace lw {
namespace {

void Say(std::ostream& err, const std::string& line)
{
    err << "loopwise-cli: " << line << '\n';
}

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
    return [&session](const CommandLayout& command, std::span<const std::uint8_t> data) {
        return session.RunRaw(command.number, data, LineStart::AsIs);
    };
}

int ReadInstrument(CliSession& session, const Identity& identity, Configuration& out, std::ostream& err)
{
    const ReadOutcome outcome = ReadConfiguration(SenderFor(session), identity.longAddress, out);
    if (outcome != ReadOutcome::Done) {
        Say(err, "no reply from the instrument");
        return kExitNoReply;
    }
    out.toolVersion = LOOPWISE_VERSION;
    out.savedAt = UtcTimestamp();
    return kExitDone;
}

std::optional<Configuration> LoadFile(const std::string& path, std::ostream& err)
{
    std::string error;
    const auto text = ReadWholeFile(path, &error);
    if (!text) {
        Say(err, error + "; nothing sent");
        return std::nullopt;
    }
    auto config = ParseConfiguration(*text, &error);
    if (!config)
        Say(err, path + ": " + error + "; nothing sent");
    return config;
}

std::string CounterText(const Comparison& comparison, const Configuration& file, const Configuration& instrument)
{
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
        out << "],\"counter-moved\":"
            << (comparison.counterMoved ? (*comparison.counterMoved ? "true" : "false") : "null") << "}\n";
        return;
    }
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
    std::string out;
    for (const ConfigParameter* p : parameters)
        out += (out.empty() ? "" : ", ") + std::string(p->name);
    return out;
}

int Restore(const ConfigRequest& request, CliSession& session, const Configuration& file,
    const Configuration& instrument, std::ostream& out, std::ostream& err)
{
    std::string reason;
    const RestoreCheck check = CheckRestore(file, instrument, &reason);
    if (check == RestoreCheck::AnotherDeviceType || check == RestoreCheck::WriteProtected) {
        Say(err, "restore: " + reason);
        return kExitRefused;
    }
    if (check == RestoreCheck::AnotherInstrument) {
        if (!request.yes) {
            Say(err, "restore: " + reason + "; nothing written (--yes writes to it)");
            return kExitRefused;
        }
        Say(err, "restore: " + reason + "; writing as --yes asks");
    }
    const Comparison comparison = CompareConfigurations(file, instrument);
    std::vector<std::string> skipped;
    std::vector<RestoreStep> plan = PlanRestore(comparison, instrument, &skipped);
    for (const auto& line : skipped)
        Say(err, "restore: not written: " + line);
    if (plan.empty()) {
        out << "nothing to write: the instrument holds the file's values\n";
        return kExitDone;
    }
    // The file's values pass the checks a write typed by hand passes, or nothing goes.
    const std::vector<std::string> refusals = CheckRestoreValues(plan);
    if (!request.yes) {
        out << "would write:\n";
        for (const RestoreStep& step : plan)
            out << Format("  command %u (%s): %s\n", unsigned { step.command->number },
                std::string(step.command->name).c_str(), Names(step.parameters).c_str());
    }
    for (const auto& line : refusals)
        Say(err, "restore: refused: " + line);
    if (!refusals.empty()) {
        Say(err, "restore: nothing written: the file holds values no write may carry");
        return kExitUsage;
    }
    if (!request.yes) {
        Say(err, "restore: nothing written (--yes writes these)");
        return kExitRefused;
    }
    const bool finished = RunRestore(plan, file, SenderFor(session), [&](const RestoreStep& step) {
        out << Names(step.parameters) << ": " << step.Outcome() << '\n' << std::flush;
    });
    if (!finished) {
        const RestoreSummary summary = SummariseRestore(plan);
        Say(err, "restore: stopped: no reply from the instrument");
        Say(err, "restore: written: " + summary.written);
        Say(err, std::string("restore: ") + kNoReplyOutcome + ": " + summary.unknown);
        Say(err, "restore: not written: " + summary.unwritten);
        return kExitNoReply;
    }
    const bool allDone = std::all_of(
        plan.begin(), plan.end(), [](const RestoreStep& s) { return s.state == RestoreStep::State::Done; });
    return allDone ? kExitDone : kExitRefused;
}

} // namespace

int CheckConfigFile(const ConfigRequest& request, std::ostream& err)
{
    if (request.action == "save")
        return kExitDone;
    return LoadFile(request.file, err) ? kExitDone : kExitUsage;
}

int RunConfig(
    const ConfigRequest& request, CliSession& session, const Identity& identity, std::ostream& out, std::ostream& err)
{
    Configuration instrument;
    if (request.action == "save") {
        if (const int code = ReadInstrument(session, identity, instrument, err); code != kExitDone)
            return code;
        for (const ParameterValue& v : instrument.parameters)
            if (v.refusal)
                Say(err, "save: " + std::string(v.parameter->name) + ": " + v.Shown());
        std::string error;
        if (!WriteFileAtomically(request.file, ConfigurationJson(instrument), &error)) {
            Say(err, "save: " + error);
            return kExitFile;
        }
        out << "saved " << instrument.parameters.size() << " parameters to " << request.file << '\n';
        return kExitDone;
    }
    const auto file = LoadFile(request.file, err);
    if (!file)
        return kExitUsage;
    if (const int code = ReadInstrument(session, identity, instrument, err); code != kExitDone)
        return code;
    if (request.action == "compare") {
        ShowDifferences(CompareConfigurations(*file, instrument), *file, instrument, request.json, out);
        return kExitDone;
    }
    return Restore(request, session, *file, instrument, out, err);
}

int ShowJournal(bool json, std::ostream& out, std::ostream& err)
{
    const std::string path = WriteJournal::DefaultPath();
    std::size_t unreadable = 0;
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
