/*
 * Runs four commissioning subcommands against an instrument: a loop test at fixed currents, a D/A
 * output trim, a sensor trim and clearing of the configuration-changed flag. AddCommission
 * registers them, and CheckCommission checks their numeric arguments before the port is opened.
 * RunCommission then hands the chosen one to a Commission object, which sends catalogue commands
 * through Send. Commission collects each change in changes_ and prints them either as they happen
 * or as one JSON document at the end. A run that fixed the output current always passes through
 * Release, so fixed-current mode is left even after a failure or a signal. WriteReadBack reads the
 * current values of named items before a write and prints the planned changes for a dry run.
 */
#include "CliCommission.h"

#include "Calibration.h"
#include "CliInput.h"
#include "CliItems.h"
#include "DeviceStatus.h"
#include "Format.h"
#include "JsonWriter.h"
#include "ResponseCodes.h"
#include "UnitTables.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include <unistd.h>

namespace lw {
namespace {

// Command numbers sent through the catalogue; the trims and command 40 write, the others only
// read.
constexpr int kIdentity = 0, kReadCurrent = 2, kReadInformation = 15, kResetChanged = 38, kFixedCurrent = 40;
constexpr int kTrimZero = 45, kTrimGain = 46, kReadTrimPoints = 128, kTrimUpper = 130, kTrimLower = 131;
// The window's bounds for a fixed current ("Enter Fixed").
constexpr double kLowestFixedMa = 3.5, kHighestFixedMa = 22.0;
// The device-status bit shown as the configuration-changed flag.
constexpr std::uint8_t kConfigurationChanged = 0x40;

// Parses a whole string as a finite number. It allows surrounding spaces, a trailing '\r' and a
// leading '+', which from_chars would refuse. For example, " +4.02\r" gives 4.02, while "4.0x", ""
// and "inf" give nullopt.
std::optional<double> Number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Ma(double value)
{
    return Format("%.3f mA", value);
}

// Looks up a unit code in kPressureUnits. An unlisted code still yields readable text, such as
// "unit 250".
std::string UnitName(unsigned code)
{
    const auto* unit = std::find_if(
        kPressureUnits.begin(), kPressureUnits.end(), [code](const UnitEntry& u) { return u.code == code; });
    return unit != kPressureUnits.end() ? std::string(unit->name) : Format("unit %u", code);
}

// What a run changed (or would change), as "item: before → after".
struct Change {
    std::string item, before, after, note;
};

class Commission {
public:
    Commission(const CommissionRequest& request, CliSession& session, const Identity& identity,
        const CliPlatform& platform, std::ostream& out, std::ostream& err, std::string name)
        : request_(request)
        , session_(session)
        , identity_(identity)
        , platform_(platform)
        , out_(out)
        , err_(err)
        , name_(std::move(name))
    {
    }

    // Reads the current before anything is fixed, so the first change shows where the loop stood.
    // A dry run lists each planned current and the final release without sending a write.
    int LoopTest()
    {
        std::vector<double> currents;
        for (const std::string& text : request_.currents)
            currents.push_back(*Number(text)); // checked before the port was opened
        std::optional<Fields> held;
        if (const int code = Read(kReadCurrent, held); code != kExitDone)
            return code;
        double before = held->Float("current").value_or(0.0f);
        if (request_.dryRun) {
            for (const double ma : currents)
                changes_.push_back({ "loop-current", Ma(before), Ma(ma), Format("fixed at %g mA", ma) });
            // currents.back() assumes the required MA option yielded at least one value.
            changes_.push_back({ "loop-current", Ma(currents.back()), "the process's", "released" });
            return Report(kExitDone);
        }
        StopSignals signals;
        int code = kExitDone;
        for (const double ma : currents) {
            // A signal is checked before each fix, so no new current is sent after Ctrl-C; Release
            // below still runs.
            if (signals.Taken() != 0)
                break;
            if (code = Fix(ma); code != kExitDone)
                break;
            if (code = Read(kReadCurrent, held); code != kExitDone)
                break;
            // The read-back, not the requested value, becomes the "after" value and the next
            // change's "before".
            const double now = held->Float("current").value_or(0.0f);
            changes_.push_back({ "loop-current", Ma(before), Ma(now), Format("fixed at %g mA", ma) });
            Flush();
            before = now;
            // A false return from HoldFor ends the loop early; the output is still released below.
            if (!HoldFor(signals, request_.holdS * 1000.0))
                break;
        }
        code = Release(code);
        return Finish(signals, code);
    }

    // Point "20" selects the gain trim (command 46); anything else reaches here only as "4" and
    // selects the zero trim (45).
    int TrimOutput()
    {
        const bool gain = request_.point == "20";
        const double ma = gain ? 20.0 : 4.0;
        const std::string item = gain ? "d/a-trim-20ma" : "d/a-trim-4ma";
        if (request_.dryRun) {
            const std::string reading
                = request_.reading.empty() ? "the meter's reading" : Ma(*Number(request_.reading));
            changes_.push_back({ item, reading, Ma(ma), Format("output fixed at %g mA, trimmed, released", ma) });
            return Report(kExitDone);
        }
        StopSignals signals;
        int code = Fix(ma);
        std::optional<double> reading;
        // A --reading given on the command line was already checked by CheckCommission; without
        // one, the reading is asked for only if the fix succeeded.
        if (code == kExitDone && !request_.reading.empty())
            reading = Number(request_.reading);
        else if (code == kExitDone)
            code = AskReading(signals, ma, reading);
        // The trim is skipped when no reading came back (for example after a stop) or a signal was
        // taken, but the output is still released.
        if (code == kExitDone && reading && signals.Taken() == 0) {
            std::optional<Fields> echo;
            code = Write(gain ? kTrimGain : kTrimZero, { { "current", static_cast<float>(*reading) } }, echo);
            if (code == kExitDone)
                changes_.push_back({ item, Ma(*reading), Ma(ma), "the meter's reading at the fixed current taken" });
        }
        code = Release(code);
        return Finish(signals, code);
    }

    // Sensor trim: the reference replaces one trim point and keeps the other. For example, with
    // trim points 0 and 100 and "upper 99.8", the pair checked is (0, 99.8). The instrument's
    // range and both trim points are read first so the new pair can be checked before anything is
    // written.
    int TrimSensor()
    {
        const bool upper = request_.point == "upper";
        const double reference = *Number(request_.reading);
        std::optional<Fields> info, points;
        if (const int code = Read(kReadInformation, info); code != kExitDone)
            return code;
        if (const int code = Read(kReadTrimPoints, points); code != kExitDone)
            return code;
        cal::Range range;
        range.unitCode = info->Uint("unit").value_or(0);
        range.unit = UnitName(range.unitCode);
        range.upper = info->Float("upper").value_or(0.0f);
        range.lower = info->Float("lower").value_or(0.0f);
        const unsigned trimUnit = points->Uint("unit").value_or(0);
        // The reference is taken in the PV's unit but written with the trim points' unit code, so
        // the two must match.
        if (trimUnit != range.unitCode)
            return Fail(kExitRefused,
                "the trim points are in " + UnitName(trimUnit) + ", the PV in " + range.unit
                    + ": set the PV's unit to the trim points' (write unit=" + UnitName(trimUnit) + ") first");
        if (range.Span() == 0.0)
            return Fail(kExitRefused, "the instrument's range has no span");
        const double oldLower = points->Float("lower-trim").value_or(0.0f);
        const double oldUpper = points->Float("upper-trim").value_or(0.0f);
        const double newLower = upper ? oldLower : reference, newUpper = upper ? reference : oldUpper;
        // Ordering is checked here; TrimPairRefusal applies its own rules only to an ordered pair.
        std::string refusal = newLower < newUpper
            ? cal::TrimPairRefusal(range, newLower, newUpper)
            : Format("the lower trim point must lie below the upper one: %g %s is not below %g %s", newLower,
                range.unit.c_str(), newUpper, range.unit.c_str());
        if (!refusal.empty())
            return Fail(kExitUsage, refusal + "; nothing was sent");
        const std::string item = upper ? "upper-trim" : "lower-trim";
        const std::string field = upper ? "upper-trim" : "lower-trim";
        const auto shown = [&range](double value) { return Format("%g %s", value, range.unit.c_str()); };
        if (request_.dryRun) {
            changes_.push_back({ item, shown(upper ? oldUpper : oldLower), shown(reference), "reference applied" });
            return Report(kExitDone);
        }
        std::optional<Fields> echo;
        // The unit code sent is the PV's, which the check above has made equal to the trim points'
        // unit.
        const Fields trim { { "unit", static_cast<std::uint32_t>(range.unitCode) },
            { "pressure", static_cast<float>(reference) } };
        if (const int code = Write(upper ? kTrimUpper : kTrimLower, trim, echo); code != kExitDone)
            return code;
        // The reported "after" value is the trim point the instrument now holds, not the reference
        // that was sent.
        if (const int code = Read(kReadTrimPoints, points); code != kExitDone)
            return code;
        changes_.push_back({ item, shown(upper ? oldUpper : oldLower), shown(points->Float(field).value_or(0.0f)),
            "reference applied " + shown(reference) });
        return Report(kExitDone);
    }

    int ClearChanged()
    {
        // Reports the configuration-changed bit (0x40) of a device-status byte as "set" or
        // "clear".
        const auto flag = [](std::uint8_t status) { return (status & kConfigurationChanged) != 0 ? "set" : "clear"; };
        // The "before" state comes from the identity reply read earlier, so a dry run needs no
        // transaction.
        const std::uint8_t before = identity_.reply.deviceStatus;
        if (request_.dryRun) {
            changes_.push_back({ "configuration-changed", flag(before), "clear", "command 38" });
            return Report(kExitDone);
        }
        // Sent raw with an empty request. A reply shorter than two bytes counts as no reply, and
        // byte 0 is taken as the response code.
        const auto payload = session_.RunRaw(kResetChanged, {});
        if (!payload || payload->size() < 2)
            return Fail(kExitNoReply, "no reply from the instrument");
        if ((*payload)[0] != 0)
            return Fail(kExitRefused,
                std::string(ResponseCodeMessage((*payload)[0], kResetChanged))
                    + Format(" (response code %u to command %d)", unsigned { (*payload)[0] }, kResetChanged));
        // A fresh identity read shows whether the flag actually cleared.
        const CommandLayout& identify = *FindCommandLayout(kIdentity);
        const auto reply = session_.Run(identify);
        if (!reply)
            return Fail(kExitNoReply, "no reply from the instrument to the read-back");
        changes_.push_back({ "configuration-changed", flag(before), flag(reply->deviceStatus), "command 38" });
        return Report(kExitDone);
    }

private:
    // One catalogue command with values; the reply's fields, or the exit code and its line.
    int Send(int number, const Fields& values, std::optional<Fields>& fields, bool write)
    {
        // Goes from values to request, transaction and checked reply. A request that cannot be
        // built returns kExitUsage before anything is sent. No reply gives kExitNoReply, and a
        // nonzero response code or an incomplete reply gives kExitRefused. Only a full reply fills
        // fields.
        const CommandLayout& command = *FindCommandLayout(number);
        std::string why;
        const auto data = command.BuildRequest(values, &why);
        if (!data)
            return Fail(kExitUsage, why + "; nothing was sent");
        const auto reply = session_.Run(command, *data);
        if (!reply)
            return Fail(kExitNoReply,
                Format("no reply to command %d (%s)", number, std::string(command.name).c_str())
                    + (write ? ": not known whether written" : ""));
        if (reply->responseCode != 0)
            return Fail(kExitRefused,
                std::string(command.Words(reply->responseCode))
                    + Format(" (response code %u to command %d)", unsigned { reply->responseCode }, number));
        if (!reply->complete)
            return Fail(kExitRefused, std::string(command.name) + ": the reply lacks its data");
        fields = reply->fields;
        return kExitDone;
    }
    int Read(int number, std::optional<Fields>& fields) { return Send(number, {}, fields, false); }
    int Write(int number, const Fields& values, std::optional<Fields>& fields)
    {
        return Send(number, values, fields, true);
    }

    // fixedSent_ is set before the write. A fix whose reply never arrived may still have taken
    // effect, so Release always attempts to release it.
    int Fix(double ma)
    {
        fixedSent_ = true;
        fixedMa_ = ma;
        std::optional<Fields> echo;
        const int code = Write(kFixedCurrent, { { "current", static_cast<float>(ma) } }, echo);
        if (code == kExitDone)
            session_.Session().NoteOutputFixed(static_cast<float>(ma));
        return code;
    }

    // Leaves fixed-current mode whatever came before (`code`); the code that ends the run.
    int Release(int code)
    {
        if (!fixedSent_)
            return code;
        std::optional<Fields> echo;
        // Writing 0 mA to command 40 is what leaves fixed-current mode here.
        const int released = Write(kFixedCurrent, { { "current", 0.0f } }, echo);
        if (released != kExitDone) {
            Say(Format(
                "the output may still be fixed at %g mA: release it (a loop-test releases it at its end)", fixedMa_));
            return code != kExitDone ? code : released;
        }
        session_.Session().NoteOutputReleased();
        std::optional<Fields> held;
        if (Read(kReadCurrent, held) == kExitDone)
            changes_.push_back({ "loop-current", Ma(fixedMa_), Ma(held->Float("current").value_or(0.0f)),
                "released: the output follows the process" });
        return code;
    }

    // The meter's reading of the fixed output, typed or piped in; asked for again at a terminal.
    int AskReading(StopSignals& signals, double ma, std::optional<double>& reading)
    {
        std::istream* stream = platform_.input;
        const bool typed = stream == nullptr && ::isatty(STDIN_FILENO) == 1;
        LineInput input(stream, STDIN_FILENO, signals);
        for (std::string line;;) {
            if (typed)
                err_ << Format("%s: the output is fixed at %g mA: enter the meter's reading in mA (Ctrl-C releases "
                               "it and stops)\n",
                    name_.c_str(), ma)
                     << std::flush;
            const LineInput::Got got = input.Next(line);
            // A stop returns kExitDone with no reading, so TrimOutput skips the trim and Finish
            // reports the signal.
            if (got == LineInput::Got::Stopped)
                return kExitDone; // Finish says so
            if (got != LineInput::Got::Line)
                return Fail(kExitUsage, "no meter reading was given; nothing was trimmed");
            const auto value = Number(line);
            std::string refusal;
            if (!value)
                refusal = "\"" + line + "\" is not a current in mA";
            else if (!MeterReadingFits(ma, *value))
                refusal = Format(
                    "the meter's reading %g mA is not within %g mA of %g mA", *value, double { kMeterBoundMa }, ma);
            if (refusal.empty()) {
                reading = value;
                return kExitDone;
            }
            // Piped input gets one chance; at a terminal the refusal is said and the prompt
            // repeats.
            if (!typed)
                return Fail(kExitUsage, refusal + "; nothing was trimmed");
            Say(refusal);
        }
    }

    // A stop signal taken ends the run with 128 plus its number, the output released.
    int Finish(StopSignals& signals, int code)
    {
        const int signal = signals.Taken();
        Report(code);
        if (signal == 0)
            return code;
        Say("interrupted by " + SignalName(signal) + (fixedSent_ ? "; the output was released" : ""));
        return 128 + signal;
    }

    // The changes as lines, each as it is made, or as one JSON document at the end.
    void Flush()
    {
        // In JSON mode nothing is printed here, so Report can emit the whole document at once.
        if (request_.json)
            return;
        // shown_ marks how far changes_ has been printed, so repeated calls print each change
        // exactly once.
        for (; shown_ < changes_.size(); ++shown_) {
            const Change& c = changes_[shown_];
            out_ << c.item << ": " << c.before << " → " << c.after << (c.note.empty() ? "" : " (" + c.note + ")")
                 << '\n';
        }
        out_.flush();
    }
    // Prints anything not yet shown, then the JSON document or the dry-run note, and passes the
    // code through unchanged.
    int Report(int code)
    {
        Flush();
        if (request_.json) {
            out_ << "{\"dry-run\":" << (request_.dryRun ? "true" : "false") << ",\"changes\":[";
            for (std::size_t i = 0; i < changes_.size(); ++i) {
                const Change& c = changes_[i];
                out_ << (i > 0 ? "," : "") << "{\"item\":" << JsonString(c.item)
                     << ",\"before\":" << JsonString(c.before) << ",\"after\":" << JsonString(c.after)
                     << ",\"note\":" << JsonString(c.note) << "}";
            }
            out_ << "]}\n";
        } else if (request_.dryRun) {
            out_ << "dry run: nothing was written\n";
        }
        out_.flush();
        return code;
    }

    void Say(const std::string& line) { err_ << "loopwise-cli: " << name_ << ": " << line << '\n' << std::flush; }
    int Fail(int code, const std::string& line)
    {
        Say(line);
        return code;
    }

    const CommissionRequest& request_;
    CliSession& session_;
    const Identity& identity_;
    const CliPlatform& platform_;
    std::ostream& out_;
    std::ostream& err_;
    std::string name_;
    std::vector<Change> changes_;
    // Index of the first change in changes_ not yet printed by Flush.
    std::size_t shown_ = 0;
    bool fixedSent_ = false; // a fixed current was sent: the output is released at the end
    // The last current sent to command 40, quoted in the release messages.
    double fixedMa_ = 0.0;
};

} // namespace

// True when any of the four commissioning subcommands was given.
bool CommissionCommands::Parsed() const
{
    return loopTest->parsed() || trimOutput->parsed() || trimSensor->parsed() || clearChanged->parsed();
}

// Registers the four subcommands. Each gets its own --dry-run flag, but all of them set the same
// request.dryRun.
CommissionCommands AddCommission(CLI::App& app, CommissionRequest& request)
{
    CommissionCommands c;
    c.loopTest = app.add_subcommand("loop-test",
        "fix the loop current at each MA in turn (3.5..22), read it back, hold it, and release the output at the "
        "end, also on SIGINT or SIGTERM");
    c.loopTest->add_option("MA", request.currents, "currents to fix, mA")->required();
    c.loopTest->add_option("--hold", request.holdS, "seconds each current is held (default 5)")
        ->check(CLI::Range(0.0, 3600.0));
    c.trimOutput = app.add_subcommand("trim-output",
        "D/A trim at 4 or 20 mA: fix the output there, take the meter's reading (--reading, or a line on "
        "standard input), trim, release");
    c.trimOutput->add_option("MA", request.point, "4 or 20")->required()->check(CLI::IsMember({ "4", "20" }));
    c.trimOutput->add_option("--reading", request.reading, "the meter's reading of the fixed output, mA");
    c.trimSensor = app.add_subcommand("trim-sensor",
        "sensor trim: the pressure applied now, as the reference reads it in the PV's unit, is the lower or upper "
        "trim point; the two trim points must differ by at least half the span");
    c.trimSensor->add_option("POINT", request.point, "lower or upper")
        ->required()
        ->check(CLI::IsMember({ "lower", "upper" }));
    c.trimSensor->add_option("REFERENCE", request.reading, "the reference reading, in the PV's unit")->required();
    c.clearChanged = app.add_subcommand(
        "clear-changed", "clear the instrument's \"configuration changed\" flag (command 38) and read it back");
    for (CLI::App* sub : { c.loopTest, c.trimOutput, c.trimSensor, c.clearChanged })
        sub->add_flag("--dry-run", request.dryRun, "read what would change and write nothing");
    return c;
}

// Runs before the port is opened, so every Number(...) dereference in Commission rests on these
// checks. A bad argument returns kExitUsage after one line on err.
int CheckCommission(const CommissionCommands& commands, const CommissionRequest& request, std::ostream& err)
{
    const auto usage = [&err](const std::string& line) {
        err << "loopwise-cli: " << line << '\n';
        return kExitUsage;
    };
    if (commands.loopTest->parsed())
        for (const std::string& text : request.currents) {
            const auto ma = Number(text);
            if (!ma)
                return usage("loop-test: \"" + text + "\" is not a current in mA");
            if (*ma < kLowestFixedMa || *ma > kHighestFixedMa)
                return usage(Format("loop-test: %g mA: a fixed current lies between %g and %g mA", *ma, kLowestFixedMa,
                    kHighestFixedMa));
        }
    // A trim-output reading is only checked when given on the command line; one typed later is
    // checked by AskReading.
    if (commands.trimOutput->parsed() && !request.reading.empty()) {
        const double ma = request.point == "20" ? 20.0 : 4.0;
        const auto reading = Number(request.reading);
        if (!reading)
            return usage("trim-output: \"" + request.reading + "\" is not a current in mA");
        if (!MeterReadingFits(ma, *reading))
            return usage(Format("trim-output: the meter's reading %g mA is not within %g mA of %g mA", *reading,
                double { kMeterBoundMa }, ma));
    }
    if (commands.trimSensor->parsed() && !Number(request.reading))
        return usage("trim-sensor: \"" + request.reading + "\" is not a reference reading");
    return kExitDone;
}

// Splits each entry at its first '='. For example, "a=b=c" gives the name "a" and the entered
// value "b=c". An entry without '=' keeps its whole text as the name and an empty entered value.
WriteReadBack::WriteReadBack(CliSession& session, std::span<const std::string> entries)
    : session_(session)
{
    for (const std::string& entry : entries) {
        const auto equals = entry.find('=');
        names_.push_back(entry.substr(0, equals));
        entered_.push_back(equals == std::string::npos ? std::string() : entry.substr(equals + 1));
    }
}

// Fills shown with exactly one entry per name, in order: "?" for an unknown item, otherwise the
// item's fields. Items read by the same command share one cached reply. The first missing, refused
// or incomplete reply ends the pass with its exit code.
int WriteReadBack::ReadAll(std::vector<std::string>& shown, std::ostream& err)
{
    shown.clear();
    std::map<int, CommandReply> replies; // one transaction per command
    for (const std::string& name : names_) {
        const ReadItem* item = FindReadItem(name);
        if (item == nullptr) {
            shown.emplace_back("?");
            continue;
        }
        const CommandLayout& command = *FindCommandLayout(item->command);
        auto found = replies.find(item->command);
        if (found == replies.end()) {
            const auto reply = session_.Run(command);
            if (!reply) {
                err << "loopwise-cli: write: no reply from the instrument to the read of " << name << "\n";
                return kExitNoReply;
            }
            if (reply->responseCode != 0 || !reply->complete) {
                err << "loopwise-cli: write: " << name << " could not be read: "
                    << (reply->responseCode != 0 ? std::string(command.Words(reply->responseCode))
                                                 : std::string("the reply lacks its data"))
                    << "\n";
                return kExitRefused;
            }
            found = replies.emplace(item->command, *reply).first;
        }
        std::string text;
        // With one named field only its value is shown; with several, each appears as
        // "field=value", separated by spaces.
        const auto count = std::count_if(item->fields.begin(), item->fields.end(), [](auto f) { return !f.empty(); });
        for (const std::string_view field : item->fields) {
            const FieldValue* value = found->second.fields.Find(field);
            const auto layout = std::find_if(command.reply.begin(), command.reply.end(),
                [field](const FieldLayout& f) { return !field.empty() && f.name == field; });
            // Fields absent from the reply or its layout, including empty names, are left out
            // silently.
            if (value == nullptr || layout == command.reply.end())
                continue;
            const std::string one = FormatFieldValue(*layout, *value);
            text += (text.empty() ? "" : " ") + (count == 1 ? one : std::string(field) + "=" + one);
        }
        shown.push_back(text);
    }
    return kExitDone;
}

int WriteReadBack::Before(std::ostream& err)
{
    return ReadAll(before_, err);
}

// Expects Before to have returned kExitDone first, so before_ holds one entry for each name.
void WriteReadBack::Planned(std::ostream& out, bool json) const
{
    if (json) {
        out << "{\"dry-run\":true,\"changes\":[";
        for (std::size_t i = 0; i < names_.size(); ++i)
            out << (i > 0 ? "," : "") << "{\"item\":" << JsonString(names_[i])
                << ",\"before\":" << JsonString(before_[i]) << ",\"after\":" << JsonString(entered_[i])
                << ",\"note\":\"as entered\"}";
        out << "]}\n";
    } else {
        for (std::size_t i = 0; i < names_.size(); ++i)
            out << names_[i] << ": " << before_[i] << " → " << entered_[i] << " (as entered)\n";
        out << "dry run: nothing was written\n";
    }
    out.flush();
}

// With none of the first three parsed, the choice falls to clear-changed. The chosen name prefixes
// every message the run prints.
int RunCommission(const CommissionCommands& commands, const CommissionRequest& request, CliSession& session,
    const Identity& identity, const CliPlatform& platform, std::ostream& out, std::ostream& err)
{
    const CLI::App* chosen = commands.loopTest->parsed() ? commands.loopTest
        : commands.trimOutput->parsed()                  ? commands.trimOutput
        : commands.trimSensor->parsed()                  ? commands.trimSensor
                                                         : commands.clearChanged;
    Commission run(request, session, identity, platform, out, err, chosen->get_name());
    if (chosen == commands.loopTest)
        return run.LoopTest();
    if (chosen == commands.trimOutput)
        return run.TrimOutput();
    if (chosen == commands.trimSensor)
        return run.TrimSensor();
    return run.ClearChanged();
}

} // namespace lw
