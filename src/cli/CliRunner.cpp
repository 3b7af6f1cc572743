/*
 * Parses the loopwise-cli command line with CLI11 and runs the one subcommand named against an
 * instrument, printing results on out and reasons on err, and returning an exit code. RunCli fills
 * a Request from the options, checks the first positional word for a misspelt subcommand, turns
 * --long into five bytes and hands the Request to a Runner. Each Runner method opens the
 * CliSession, runs the identity probe (except scan, which probes each address itself) and then
 * sends its commands. Output collects name/value results as text lines or as one JSON object.
 * Every Runner result passes through WithJournal last. gStop, set on SIGINT or SIGTERM, ends the
 * monitor and scan loops between steps.
 */
#include "CliRunner.h"

#include "CliCalibrate.h"
#include "CliCommission.h"
#include "CliConfig.h"
#include "CliItems.h"
#include "CliSession.h"
#include "CommandRun.h"
#include "DeviceStatus.h"
#include "Format.h"
#include "HexText.h"
#include "InstrumentIdentity.h"
#include "JsonWriter.h"
#include "LinkSettingLimits.h"
#include "PortFactory.h"
#include "ResponseCodes.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <ostream>
#include <sstream>

namespace lw {
namespace {

// Set only by OnInterrupt and cleared at the start of Monitor and Scan. Those loops test it once
// per cycle or address, so an interrupt takes effect after the step in progress.
std::atomic<bool> gStop { false };

// Has C linkage because it is installed with std::signal. It only stores the flag and leaves all
// output to the loops.
extern "C" void OnInterrupt(int)
{
    gStop = true;
}

// Everything the command line asked for.
struct Request {
    Target target;
    bool json = false;
    bool dryRun = false; // write: read and say what would change, send nothing
    // Holds --long as typed. RunCli turns it into target.longAddress, and Connect quotes this text
    // when nothing answers.
    std::string longHex;
    std::vector<std::string> names; // read, write
    int count = 0; // monitor: 0 for until interrupted
    bool csv = false;
    // An inclusive polling-address range. Scan refuses a from below 0, a to above 63, or a from
    // above to.
    int from = 0, to = 63; // scan
    bool jsonLines = false; // scan: one JSON object per line, as each instrument answers
    // Holds raw's CMD and HEXDATA as typed. Raw parses both before connecting.
    std::string rawCommand, rawData;
    ConfigRequest config;
};

// The edits (insertions, deletions, changes of one character) that make one word the other.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // A single row of the edit table, updated in place. Before pass i, row[j] is the distance from
    // a's first i-1 letters to b's first j letters. For example, "scna" against "scan" ends at 2:
    // two letters changed.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1, which the in-place update has already
        // overwritten by the time column j is computed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // row[j]+1 deletes a letter of a, row[j-1]+1 inserts b's letter, and diagonal
            // substitutes, at no cost when the letters match.
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown subcommand 'idenitfy' (did you mean identify?)" for the first word that is neither an
// option nor an option's value nor a subcommand; nothing when there is none such.
std::optional<std::string> UnknownSubcommand(const std::vector<std::string>& args, const CLI::App& app)
{
    // These options take the next word as their value, so that word is skipped. Every other dash
    // word is taken as standing alone, and --port=NAME is a single word.
    constexpr std::string_view kWithValue[] = { "--port", "--address", "--long", "--ip-timeout" };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Every word after "--" is positional, so no subcommand check is made.
        if (word == "--")
            return std::nullopt;
        if (word.starts_with("-")) {
            if (std::find(std::begin(kWithValue), std::end(kWithValue), word) != std::end(kWithValue))
                ++i;
            continue;
        }
        std::string nearest;
        // Only distances 0 to 2 can suggest a name. "idenitfy" is 2 from "identify" and gets it; a
        // word 3 or more from every subcommand gets the message alone. On a tie, the first
        // subcommand listed wins, since the test is strict.
        std::size_t best = 3; // more edits than this suggest nothing
        for (const CLI::App* sub : app.get_subcommands({})) {
            // The first positional word names a subcommand, so CLI11 is left to handle the rest.
            if (sub->get_name() == word)
                return std::nullopt;
            if (const std::size_t d = EditDistance(word, sub->get_name()); d < best) {
                best = d;
                nearest = sub->get_name();
            }
        }
        // Only the first positional word is judged; any later words are left to CLI11.
        return "unknown subcommand '" + word + "'" + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
    }
    return std::nullopt;
}

// The wall clock in UTC to the millisecond, "2026-12-14T01:50:00.123Z": when a monitor row was
// taken, to set beside other records.
std::string UtcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds past the whole second, taken from the same instant as seconds so the two
    // agree.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime stops at whole seconds, so the three-digit milliseconds and the Z are appended. For
    // example, "2026-12-14T01:50:00" with 123 ms gives "2026-12-14T01:50:00.123Z".
    return Format("%s.%03dZ", text, static_cast<int>(ms));
}

// Hex typed on the command line may have blanks or colons between bytes.
constexpr std::string_view kTypedHexSeparators = " :";

// --ip-timeout: whole milliseconds within the window's range for the same setting.
CLI::Validator IpReplyTimeoutCheck()
{
    // A CLI11 validator accepts the value when it returns an empty string; any other text is the
    // error message shown.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int ms = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
            // from_chars must consume the whole text, so "250ms" stops at "m" and is refused. An
            // empty text is refused too.
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                return Format("%s takes whole milliseconds, not \"%s\"", kIpReplyTimeoutRange.name, text.c_str());
            // A fully read number passes only when OutOfRange finds nothing to say against
            // kIpReplyTimeoutRange.
            return OutOfRange(kIpReplyTimeoutRange, ms).value_or(std::string());
        },
        "MS");
}

// Returns the reply field of the command with this name, the first one if names repeat, or nullptr
// if none matches.
const FieldLayout* FindField(const CommandLayout& command, std::string_view name)
{
    for (const FieldLayout& f : command.reply)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Unit codes become their unit names as JSON strings, unsigned integers plain numbers, and floats
// go through JsonNumber. Any other type becomes the quoted text from FormatFieldValue.
std::string JsonValue(const FieldLayout& field, const FieldValue& value)
{
    if (field.type == FieldType::PressureUnit || field.type == FieldType::OutUnit)
        return JsonString(FormatFieldValue(field, value));
    if (const auto* number = std::get_if<std::uint32_t>(&value))
        return Format("%u", *number);
    if (const auto* number = std::get_if<float>(&value))
        return JsonNumber(*number);
    return JsonString(FormatFieldValue(field, value));
}

// Writes results as text lines ("name: value") or as one JSON object.
class Output {
public:
    // json fixes the form for the whole Output. In JSON mode, pairs are written as they arrive, so
    // Finish must be called once, after the last pair, to close the object.
    Output(std::ostream& out, bool json)
        : out_(out)
        , json_(json)
    {
    }
    void Text(std::string_view name, const std::string& text) { Put(name, JsonString(text), text); }
    // A number prints the same way in text and in JSON.
    void Number(std::string_view name, long long number) { Put(name, Format("%lld", number), Format("%lld", number)); }
    // A device status byte: its flags in words as text; in JSON the byte and the flags set.
    void Status(std::string_view name, std::uint8_t status)
    {
        std::string flags;
        for (const DeviceStatusFlag& flag : kDeviceStatusFlags)
            if ((status & flag.mask) != 0)
                flags += (flags.empty() ? "" : ",") + JsonString(flag.name);
        // In JSON this writes {"byte":N,"flags":[...]}, and in text mode the words from
        // DeviceStatusText.
        Put(name, Format("{\"byte\":%u,\"flags\":[", unsigned { status }) + flags + "]}", DeviceStatusText(status));
    }
    // The named reply fields: one value alone, several as name=value pairs (an object in JSON).
    void Fields(std::string_view name, const CommandLayout& command, const lw::Fields& fields,
        std::span<const std::string_view> names)
    {
        std::string json, text;
        std::size_t count = 0;
        for (const auto fieldName : names) {
            // A name missing from the command's layout, or absent from this reply, is passed over.
            const FieldLayout* layout = FindField(command, fieldName);
            const FieldValue* value = fields.Find(fieldName);
            if (layout == nullptr || value == nullptr)
                continue;
            ++count;
            json += (json.empty() ? "" : ",") + JsonString(fieldName) + ":" + JsonValue(*layout, *value);
            text += (text.empty() ? "" : " ") + std::string(fieldName) + "=" + FormatFieldValue(*layout, *value);
            // With a single name, the bare value goes out under the item's name with no inner
            // object. If that one name is missing, the loop ends and an empty object with empty
            // text goes out instead.
            if (names.size() == 1)
                return Put(name, JsonValue(*layout, *value), FormatFieldValue(*layout, *value));
        }
        (void)count;
        // Several names give one object in JSON, e.g. {"a":1,"b":2}, and "a=1 b=2" on one text
        // line.
        Put(name, "{" + json + "}", text);
    }
    void Finish()
    {
        // If no pair was ever put, "{}" is written so the JSON output is still a complete object.
        if (json_)
            out_ << (first_ ? "{" : "") << "}\n";
        out_.flush();
    }

private:
    void Put(std::string_view name, const std::string& json, const std::string& text)
    {
        if (json_) {
            // The opening brace goes with the first pair and a comma before each later one; Finish
            // writes the closing brace.
            out_ << (first_ ? "{" : ",") << JsonString(name) << ":" << json;
        } else {
            out_ << name << ": " << text << '\n';
        }
        first_ = false;
    }

    std::ostream& out_;
    bool json_;
    // True until the first pair. It decides between "{" and "," and whether Finish writes "{}".
    bool first_ = true;
};

// The identity's lines: names from the tables (numbers in hex for another maker's), the
// HART 7 meanings of bytes 1, 2, 7 and 17-20, then every field command 0 carried.
void ShowIdentity(Output& output, const Identity& identity)
{
    const auto& fields = identity.reply.fields;
    const InstrumentIdentity id = DecodeIdentity(fields);
    // The polling address is shown only when it is not negative.
    if (identity.pollingAddress >= 0)
        output.Number("polling-address", identity.pollingAddress);
    output.Text("long-address", BytesToHex(identity.longAddress));
    output.Text("manufacturer-name", ManufacturerText(id));
    output.Text("device-type-name", DeviceTypeText(id));
    // The HART 7 fields are shown only when the decoded identity says HART 7. A missing signalling
    // code prints as 0.
    if (id.hart7) {
        output.Text("expanded-device-type", Format("0x%04X", unsigned { id.deviceType }));
        if (id.manufacturer)
            output.Text("manufacturer-id", Format("0x%04X", unsigned { *id.manufacturer }));
        if (id.distributor)
            output.Text("distributor-id", Format("0x%04X", unsigned { *id.distributor }));
        output.Number("hardware-revision-level", id.hardwareRevision);
        output.Number("physical-signalling-code", id.physicalSignalling.value_or(0));
    }
    // Command 0's layout is dereferenced without a check. Each reply field is shown under its own
    // name as a bare value.
    const CommandLayout& command0 = *FindCommandLayout(0);
    for (const auto& [name, value] : fields.Values())
        output.Fields(name, command0, fields, std::array<std::string_view, 1> { name });
    output.Status("device-status", identity.reply.deviceStatus);
}

// Holds the Request, one CliSession built from its target and the platform, and the identity found
// by Connect. Each public method runs one subcommand, returns its exit code and reports failures
// through Fail.
class Runner {
public:
    Runner(const Request& request, std::ostream& out, std::ostream& err, const CliPlatform& platform)
        : request_(request)
        , out_(out)
        , err_(err)
        , session_(request.target, platform)
        , platform_(platform)
    {
    }

    int Identify()
    {
        // Connect has already run the identity probe, so this method only prints what it found.
        if (const int code = Connect(); code != kExitDone)
            return code;
        Output output(out_, request_.json);
        ShowIdentity(output, *identity_);
        output.Finish();
        return kExitDone;
    }

    int Read()
    {
        // Every name is checked before connecting, so a single unknown name means nothing is sent.
        for (const auto& name : request_.names)
            if (FindReadItem(name) == nullptr)
                return Usage("read: no value named \"" + name + "\"");
        if (const int code = Connect(); code != kExitDone)
            return code;
        Output output(out_, request_.json);
        // Replies are cached by command number, so names served by the same command share one
        // transaction.
        std::map<int, CommandReply> replies; // one transaction per command
        std::string notForThisInstrument;
        std::vector<std::string> shown; // a name asked for twice is shown once (one JSON key)
        for (const auto& name : request_.names) {
            if (std::find(shown.begin(), shown.end(), name) != shown.end())
                continue;
            shown.push_back(name);
            const ReadItem& item = *FindReadItem(name);
            const CommandLayout& command = *FindCommandLayout(item.command);
            // A refused item is skipped and its reason kept. The other items are still read and
            // shown, and the run then ends with the usage code and all the reasons.
            if (NotForThisInstrument("read " + name, { item.command }, notForThisInstrument))
                continue;
            auto found = replies.find(item.command);
            if (found == replies.end()) {
                const auto reply = session_.Run(command);
                // A missing reply, a non-zero response code or a reply without its data ends the
                // run at that item.
                if (!reply)
                    return NoReply();
                if (reply->responseCode != 0)
                    return Refused(name, command, reply->responseCode);
                if (!reply->complete)
                    return Fail(kExitRefused, "read " + name + ": the reply lacks its data");
                found = replies.emplace(item.command, *reply).first;
            }
            // An item with no fields stands for the device status byte of its command's reply.
            if (item.fields[0].empty()) {
                output.Status(name, found->second.deviceStatus);
                continue;
            }
            // Field names fill the array from the front, so the count of non-empty names is the
            // length of the leading run passed on. For example, {"a","b","",""} gives 2.
            const auto count = static_cast<std::size_t>(
                std::count_if(item.fields.begin(), item.fields.end(), [](auto f) { return !f.empty(); }));
            output.Fields(name, command, found->second.fields, std::span(item.fields).first(count));
        }
        output.Finish();
        return notForThisInstrument.empty() ? kExitDone : Fail(kExitUsage, notForThisInstrument);
    }

    int Write()
    {
        std::string refusal;
        std::vector<std::string> notices;
        // Every entry is checked and turned into requests before the port is opened; a refusal
        // lists each bad entry.
        const auto writes = CheckWrites(request_.names, &refusal, &notices);
        if (!writes)
            return Fail(kExitUsage, refusal);
        for (const std::string& notice : notices)
            Fail(kExitDone, "write: " + notice);
        if (const int code = Connect(); code != kExitDone)
            return code;
        // Nothing is written when one item is not for this instrument.
        std::string notForThisInstrument;
        // Both the write command and, for a shared request, the read command that fills in its
        // other fields are checked. The reasons from all requests are gathered before the run
        // stops.
        for (const WriteRequest& write : *writes)
            NotForThisInstrument("write",
                { write.command, write.readFirst != nullptr ? write.readFirst->readCommand : write.command },
                notForThisInstrument);
        if (!notForThisInstrument.empty())
            return Fail(kExitUsage, notForThisInstrument + "nothing written");
        // WriteReadBack reads the named values and prints the planned changes; no write command is
        // sent.
        if (request_.dryRun) {
            WriteReadBack readBack(session_, request_.names);
            if (const int code = readBack.Before(err_); code != kExitDone)
                return code;
            readBack.Planned(out_, request_.json);
            return kExitDone;
        }
        // Taken by value, so the held values merged in below change only this copy, not *writes.
        for (WriteRequest write : *writes) {
            const CommandLayout& command = *FindCommandLayout(write.command);
            // The journal's "before" is the value as last read: each parameter of the write is
            // read first (once per read command), unless its request reads it anyway.
            if (request_.target.journal && write.readFirst == nullptr) {
                // Each read command is sent once even when several parameters share it. For
                // example, three parameters with one write command but two read commands cause two
                // reads. The replies are discarded here, and only a missing reply stops the run.
                std::vector<std::uint8_t> read;
                for (const Parameter& p : Parameters())
                    if (p.writeCommand == write.command
                        && std::find(read.begin(), read.end(), p.readCommand) == read.end()) {
                        read.push_back(p.readCommand);
                        if (!session_.Run(p.ReadLayout()))
                            return NoReply();
                    }
            }
            if (write.readFirst != nullptr) {
                // The request's other fields as the instrument holds them.
                const CommandLayout& read = write.readFirst->ReadLayout();
                const auto held = session_.Run(read);
                if (!held)
                    return NoReply();
                if (held->responseCode != 0)
                    return Refused(std::string(write.readFirst->name), read, held->responseCode);
                // Only fields that the entries left out and the reply holds are copied. A typed
                // field keeps its value, and unnamed fields are skipped.
                for (const FieldLayout& field : command.request)
                    if (!field.name.empty() && !write.values.Has(field.name) && held->fields.Has(field.name))
                        write.values.Set(field.name, *held->fields.Find(field.name));
            }
            std::string error;
            // Date fields are built with the session's date settings. An error stops the run
            // before this request is sent, but requests earlier in the list have already been
            // written.
            const auto data = command.BuildRequest(write.values, &error, session_.Session().Dates());
            if (!data)
                return Fail(kExitRefused, "write: " + error);
            // Requests go out one at a time. The first missing reply or refusal ends the run, and
            // the later requests are never sent.
            const auto reply = session_.Run(command, *data);
            if (!reply)
                return NoReply();
            if (reply->responseCode != 0)
                return Refused("write", command, reply->responseCode);
        }
        return kExitDone;
    }

    int Raw()
    {
        int number = -1;
        try {
            std::size_t used = 0;
            // Base 0 means "48" and "0x30" both give 48, and a leading zero reads as octal, so
            // "010" is 8. used must reach the end, so "48x" fails. Text that is not a number, or
            // too large for int, throws and ends at -1.
            number = std::stoi(request_.rawCommand, &used, 0);
            if (used != request_.rawCommand.size())
                number = -1;
        } catch (const std::exception&) {
            number = -1;
        }
        if (number < 0 || number > 255)
            return Usage("raw: the command is a number 0..255, not \"" + request_.rawCommand + "\"");
        // Hex bytes may be separated by blanks or colons, as "01 02" or "01:02". More than 255
        // bytes is refused.
        const auto data = HexToBytes(request_.rawData, kTypedHexSeparators);
        if (!data || data->size() > 255)
            return Usage("raw: the data are hex digits, two per byte, not \"" + request_.rawData + "\"");
        if (const int code = Connect(); code != kExitDone)
            return code;
        const auto payload = session_.RunRaw(number, *data);
        // No payload together with a session refusal means the command was never sent, which is
        // reported as a usage error. No payload without a refusal means no reply.
        if (!payload && !session_.Session().LastRefusal().empty())
            return Fail(kExitUsage, "raw: " + session_.Session().LastRefusal());
        // The payload starts with the response code and the device status byte, followed by the
        // command's data. Fewer than two bytes counts as no reply.
        if (!payload || payload->size() < 2)
            return NoReply();
        Output output(out_, request_.json);
        output.Number("response-code", (*payload)[0]);
        output.Status("device-status", (*payload)[1]);
        output.Text("data", BytesToHex(std::span(*payload).subspan(2), " "));
        // A command the catalogue knows is also decoded field by field; an unknown number shows
        // only the hex data.
        if (const CommandLayout* command = FindCommandLayout(number)) {
            const auto reply = ReadReply(*command, *payload, session_.Session().Dates());
            output.Text("command", std::string(command->name));
            for (const auto& [name, value] : reply->fields.Values())
                output.Fields(name, *command, reply->fields, std::array<std::string_view, 1> { name });
        }
        output.Finish();
        // The output is printed first. A non-zero response code then makes the exit refused, with
        // that code's meaning for this command.
        if ((*payload)[0] != 0)
            return Fail(
                kExitRefused, std::string(ResponseCodeMessage((*payload)[0], static_cast<std::uint8_t>(number))));
        return kExitDone;
    }

    int Monitor()
    {
        if (const int code = Connect(); code != kExitDone)
            return code;
        // The flag is cleared so an interrupt from an earlier run in the same process cannot end
        // this one. The handlers are installed only after Connect succeeds.
        gStop = false;
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        // The first reply field of command 1 is the layout used to turn the unit code into its
        // name.
        const CommandLayout& pv = *FindCommandLayout(1);
        InstrumentSession& instrument = session_.Session();
        // Row times count in seconds from this moment, on the instrument session's clock.
        const double startMs = instrument.NowMs();
        // JSON output is one array with rows joined by commas and closed after the loop. CSV
        // output starts with its header row.
        if (request_.json)
            out_ << "[";
        else if (request_.csv)
            out_ << "time_s,pv,unit,current_ma,percent,utc\n";
        out_.flush();
        int result = kExitDone;
        bool firstRow = true;
        // A count of 0 runs until gStop is set; otherwise the loop runs exactly count cycles
        // unless stopped. For example, --count 3 runs cycles 0, 1 and 2.
        for (int cycle = 0; !gStop && (request_.count == 0 || cycle < request_.count); ++cycle) {
            // Like the window's loop: the line is emptied once, then each step follows the last.
            const auto read = instrument.ReadMonitorCycle(cycle == 0 ? LineStart::Prepare : LineStart::AsIs);
            if (!read) {
                // No reply or a refusal ends the loop, and its code becomes the result.
                result = NoReply();
                break;
            }
            if (read->refusal) {
                const auto [command, code] = *read->refusal;
                result = Refused("monitor", *FindCommandLayout(command), code);
                break;
            }
            if (!read->Complete()) {
                // A made-up value would read as a measurement: the row is left out and the run
                // ends as refused, while the count goes on.
                err_ << Format("loopwise-cli: monitor: cycle %d: reply without data, no row written\n", cycle + 1)
                     << std::flush;
                // For example, --count 3 with an incomplete second cycle writes two rows and exits
                // refused.
                result = kExitRefused;
                continue;
            }
            // Each of read's optional measurement fields is dereferenced only after Complete() has
            // passed.
            const double seconds = (instrument.NowMs() - startMs) / 1000.0;
            const std::string utc = UtcNow();
            const std::string unit = FormatFieldValue(pv.reply[0], FieldValue { *read->unitCode });
            const float value = *read->pv;
            const float current = *read->currentMa;
            const float percent = *read->percent;
            if (request_.json)
                out_ << (firstRow ? "" : ",") << "{\"time_s\":" << JsonNumber(seconds)
                     << ",\"pv\":" << JsonNumber(value) << ",\"unit\":" << JsonString(unit)
                     << ",\"current_ma\":" << JsonNumber(current) << ",\"percent\":" << JsonNumber(percent)
                     << ",\"utc\":" << JsonString(utc) << "}";
            else if (request_.csv)
                out_ << Format("%.3f,%.6g,%s,%.4f,%.3f,%s\n", seconds, double { value }, unit.c_str(),
                    double { current }, double { percent }, utc.c_str());
            else
                out_ << Format("%9.3f s  %+.4e %-6s %+.3f mA  %+.3f %%  %s\n", seconds, double { value }, unit.c_str(),
                    double { current }, double { percent }, utc.c_str());
            out_.flush();
            // Set only after a row is written, so a skipped cycle never adds a stray comma.
            firstRow = false;
        }
        if (request_.json)
            out_ << "]\n";
        out_.flush();
        // An interrupt replaces only a clean result; a failure seen before stopping keeps its own
        // code.
        return gStop && result == kExitDone ? kExitInterrupted : result;
    }

    int Scan()
    {
        if (request_.from < 0 || request_.to > 63 || request_.from > request_.to)
            return Usage("scan: addresses run from 0 to 63, --from not above --to");
        std::string error;
        // Only the port is opened, with no identity probe, because each address is probed in the
        // loop.
        if (!session_.Open(error))
            return OpenFailed(error);
        gStop = false;
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        // Each instrument is written the moment it answered: a line of the table, a JSON line,
        // or the next element of the one JSON list.
        if (request_.jsonLines) {
        } else if (request_.json) {
            out_ << "[";
        } else {
            out_ << "address  long-address  manufacturer        device-type   device-id  tag\n";
        }
        out_.flush();
        std::string foundAt;
        std::size_t found = 0;
        int address = request_.from;
        // gStop is tested before each address, so after an interrupt, address is the first one not
        // polled.
        for (; address <= request_.to && !gStop; ++address) {
            err_ << "scan: polling address " << address << '\n' << std::flush;
            // The line is prepared only before the first probe; later probes take it as it is.
            auto identity = session_.Probe(address, address == request_.from ? LineStart::Prepare : LineStart::AsIs);
            if (!identity)
                continue;
            // Later commands go to the instrument just found, by its long address.
            session_.Address(identity->longAddress);
            std::string tag;
            const CommandLayout& tagRecord = *FindCommandLayout(13);
            // Command 13 gives the tag. The tag stays empty if the reply is missing, refused or
            // lacks the field, and the instrument is still listed.
            if (const auto reply = session_.Run(tagRecord, {}, LineStart::AsIs); reply && reply->responseCode == 0)
                tag = FormatFieldValue(FindCommandLayout(13)->reply[0],
                    reply->fields.Find("tag") ? *reply->fields.Find("tag") : FieldValue { std::string() });
            if (request_.json || request_.jsonLines) {
                std::ostringstream one;
                // The identity is built as a JSON object in a string. Finish ends it with "}\n",
                // and pop_back drops that newline so the object can join the list or end its own
                // line.
                Output output(one, true);
                ShowIdentity(output, *identity);
                output.Text("tag", tag);
                output.Finish();
                std::string text = one.str();
                text.pop_back();
                if (request_.jsonLines)
                    out_ << text << '\n';
                else
                    out_ << (found > 0 ? "," : "") << text;
            } else {
                const auto& f = identity->reply.fields;
                const InstrumentIdentity id = DecodeIdentity(f);
                out_ << Format("%7d  %-12s  %-18s  %-12s  %9u  %s\n", identity->pollingAddress,
                    BytesToHex(identity->longAddress).c_str(), ManufacturerText(id).c_str(), DeviceTypeText(id).c_str(),
                    f.Uint("device-id").value_or(0), tag.c_str());
            }
            out_.flush();
            ++found;
            // Progress and the summary go to err, so out holds only the table or the JSON.
            foundAt += (foundAt.empty() ? "" : ", ") + std::to_string(address);
            err_ << "scan: found at polling address " << address << ": long address "
                 << BytesToHex(identity->longAddress) << (tag.empty() ? "" : ", tag " + tag) << '\n'
                 << std::flush;
        }
        if (request_.json)
            out_ << "]\n";
        out_.flush();
        err_ << "scan: " << found << (found == 1 ? " instrument" : " instruments") << " found"
             << (found > 0 ? ": " + foundAt : std::string()) << '\n';
        // The interrupt is reported ahead of the nothing-found check, so it takes precedence even
        // when no instrument answered.
        if (gStop) {
            err_ << "scan: interrupted before polling address " << address << '\n' << std::flush;
            return kExitInterrupted;
        }
        if (found == 0)
            return Fail(kExitNoReply,
                Format("scan: no instrument answered at polling addresses %d to %d", request_.from, request_.to));
        return kExitDone;
    }

    int Calibrate(const CalibrateRequest& calibrate)
    {
        // Known before the measurement, not after it.
        for (const std::string* path : { &calibrate.pdf, &calibrate.csv })
            if (!path->empty())
                if (const auto why = CannotWriteBeside(*path))
                    return Fail(kExitFile, "calibrate: " + *why + "; nothing sent");
        if (const int code = Connect(); code != kExitDone)
            return code;
        return RunCalibrate(session_, calibrate, platform_, out_, err_);
    }

    int Commission(const CommissionCommands& commands, CommissionRequest commission)
    {
        // The commission request is checked before the port is opened, so a bad request sends
        // nothing.
        if (const int code = CheckCommission(commands, commission, err_); code != kExitDone)
            return code;
        if (const int code = Connect(); code != kExitDone)
            return code;
        // The program-wide --json flag is copied into the subcommand's own request.
        commission.json = request_.json;
        return RunCommission(commands, commission, session_, *identity_, platform_, out_, err_);
    }

    int Config()
    {
        // The configuration file is checked before the port is opened, so a bad file sends
        // nothing.
        if (const int code = CheckConfigFile(request_.config, err_); code != kExitDone)
            return code;
        if (const int code = Connect(); code != kExitDone)
            return code;
        ConfigRequest config = request_.config;
        config.json = request_.json;
        return RunConfig(config, session_, *identity_, out_, err_);
    }

    // A write the journal could not record is no clean run, unless no journal was asked for.
    int WithJournal(int code)
    {
        // An empty JournalError leaves the code unchanged. Otherwise the error is printed, and a
        // clean result becomes kExitFile while any earlier failure keeps its code.
        const std::string error = session_.JournalError();
        if (error.empty())
            return code;
        Fail(code, error);
        return code == kExitDone ? kExitFile : code;
    }

private:
    int Connect()
    {
        std::string error;
        if (!session_.Open(error))
            return OpenFailed(error);
        identity_ = session_.Identify();
        if (!identity_) {
            if (request_.target.longAddress)
                return Fail(kExitNoReply, "no instrument answered at long address " + request_.longHex);
            return Fail(
                kExitNoReply, Format("no instrument answered at polling address %d", request_.target.pollingAddress));
        }
        return kExitDone;
    }
    // Each line of the reason as one line of its own.
    int Fail(int code, const std::string& lines)
    {
        // For example, "a\nb" prints two lines, each with the program prefix. The code is passed
        // through, so callers can return Fail(...) or call it just to print, as Write does for
        // notices.
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            err_ << "loopwise-cli: " << line << '\n';
        return code;
    }
    int Usage(const std::string& line) { return Fail(kExitUsage, line); }
    // A name that names no port is a usage error; a port that would not open, no instrument.
    int OpenFailed(const std::string& error)
    {
        // NameNamesNothing tells a name that matches no port (a usage error) from a port that
        // would not open (no reply).
        return Fail(session_.NameNamesNothing() ? kExitUsage : kExitNoReply, error);
    }
    int NoReply() { return Fail(kExitNoReply, "no reply from the instrument"); }
    // True when a command of the item may not go to the instrument on line (a command of the
    // transmitter maker to another maker's instrument); the reason joins `reasons` as a line.
    bool NotForThisInstrument(const std::string& item, std::initializer_list<int> commands, std::string& reasons)
    {
        // Commands are tried in order. The first one the session refuses adds one line and ends
        // the check.
        for (const int command : commands)
            if (const auto why = session_.Session().Refusal(command)) {
                reasons += item + ": " + *why + "\n";
                return true;
            }
        return false;
    }
    int Refused(const std::string& what, const CommandLayout& command, std::uint8_t code)
    {
        // For example: "write: <the code's words> (response code 7 to command 13)".
        return Fail(kExitRefused,
            what + ": " + std::string(command.Words(code))
                + Format(" (response code %u to command %u)", unsigned { code }, unsigned { command.number }));
    }

    // A reference, so the Request must outlive the Runner, as it does in RunCli.
    const Request& request_;
    std::ostream& out_;
    std::ostream& err_;
    CliSession session_;
    const CliPlatform& platform_;
    // Set by Connect. Identify, Commission and Config dereference it only after Connect has
    // returned kExitDone.
    std::optional<Identity> identity_;
};

} // namespace

int RunCli(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, CertificateWriter writeCertificate)
{
    // clock is captured by reference in the port factory and also held through platform. Both are
    // used only during the inner RunCli call, which returns before clock is destroyed.
    SteadyClock clock;
    const CliPlatform platform { clock, [&clock](const std::string& name) { return MakePortFor(name, clock); },
        std::move(writeCertificate) };
    return RunCli(args, out, err, platform);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliPlatform& platform)
{
    Request request;
    CLI::App app { "Reads, writes and monitors a HART pressure transmitter on a serial port, and scans a "
                   "multidrop line, from scripts and batch jobs.",
        "loopwise-cli" };
    app.set_version_flag("--version", std::string("loopwise-cli " LOOPWISE_VERSION));
    // Exactly one subcommand must be given.
    app.require_subcommand(1, 1);
    app.fallthrough(); // the program's options also after the subcommand
    app.add_option("--port", request.target.port,
        "serial port, e.g. /dev/ttyUSB0, or HART-IP: hart-ip://HOST[:PORT] (UDP), hart-ip+tcp://HOST[:PORT] (all but "
        "journal)");
    // CLI11 refuses any polling address outside 0 to 63 during parsing.
    auto* address = app.add_option("--address", request.target.pollingAddress, "polling address 0..63 (default 0)")
                        ->check(CLI::Range(0, 63));
    // --long and --address cannot be given together.
    app.add_option("--long", request.longHex, "long address, ten hex digits (skips the probe)")->excludes(address);
    app.add_flag("--secondary", request.target.secondary,
        "act as secondary master (default primary; the window's default is secondary)");
    // The flag's callback clears journal; without the flag, target.journal keeps its default.
    app.add_flag(
        "--no-journal", [&request](std::int64_t) { request.target.journal = false; },
        "keep no write journal for this run (a journal that cannot be written then fails nothing)");
    app.add_option("--ip-timeout", request.target.ipReplyTimeoutMs,
           Format("HART-IP ports: the wait for each reply, %d..%d ms (default %d); serial ports keep their line "
                  "timing",
               kIpReplyTimeoutRange.min, kIpReplyTimeoutRange.max, kDefaultIpReplyTimeoutMs))
        ->check(IpReplyTimeoutCheck())
        ->option_text("MS");
    app.add_flag("--json", request.json, "one JSON document on standard output");
    app.add_flag("--verbose", request.target.verbose, "the link's log lines on standard error");

    auto* identify = app.add_subcommand("identify", "find the instrument and show its identity");
    auto* read = app.add_subcommand("read", "read values by name");
    read->add_option("NAME", request.names, "one or more of: " + ReadableNames())->required();
    auto* write = app.add_subcommand("write", "write values, NAME=VALUE each, checked before anything is sent");
    write->add_option("NAME=VALUE", request.names, "NAME one of: " + WritableNames())->required();
    write->add_flag("--dry-run", request.dryRun, "read what would change and write nothing");
    auto* monitor = app.add_subcommand("monitor", "one row per cycle of PV, loop current and percent of range");
    monitor->add_option("--count", request.count, "cycles, 0 for until interrupted (default 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int count = -1;
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
                if (text.empty() || ec != std::errc() || end != text.data() + text.size() || count < 0)
                    return "--count takes a whole number of cycles, 0 (until interrupted) or more, not \"" + text
                        + "\"";
                return {};
            },
            "N"));
    monitor->add_flag("--csv", request.csv, "comma-separated rows with a header");
    auto* raw = app.add_subcommand("raw", "send any command with hex data and show the reply");
    raw->add_option("CMD", request.rawCommand, "command number")->required();
    raw->add_option("HEXDATA", request.rawData, "request data, two hex digits per byte");
    auto* scan = app.add_subcommand("scan", "probe every polling address of a multidrop line");
    scan->add_option("--from", request.from, "first polling address (default 0)");
    scan->add_option("--to", request.to, "last polling address (default 63)");
    scan->add_flag("--json-lines", request.jsonLines, "one JSON object per line, each as the instrument answers");
    CalibrateRequest calibrateRequest;
    auto* calibrate = AddCalibrate(app, calibrateRequest);
    CommissionRequest commissionRequest;
    const CommissionCommands commission = AddCommission(app, commissionRequest);

    auto* config = app.add_subcommand("config", "the configuration in a file: save, compare with, restore from");
    config->add_option("ACTION", request.config.action, "save, compare or restore")
        ->required()
        ->check(CLI::IsMember({ "save", "compare", "restore" }));
    config->add_option("FILE", request.config.file, "the configuration file (JSON)")->required();
    config->add_flag("--yes", request.config.yes, "restore: write (without it: show the plan, write nothing)");
    config->add_flag("--with-identity", request.config.withIdentity,
        "restore: to another instrument, write the polling address, tags and burst settings too");
    auto* journal = app.add_subcommand("journal", "every write the tool sent, oldest first");

    // Runs before parsing, so a misspelt subcommand gets a suggestion instead of CLI11's own
    // error.
    if (const auto unknown = UnknownSubcommand(args, app)) {
        err << "loopwise-cli: " << *unknown << " (--help shows the usage)\n";
        return kExitUsage;
    }
    try {
        // CLI11's vector overload takes the words in reverse order, last word first, without the
        // program name, so args[0] is left out.
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitDone;
    } catch (const CLI::CallForVersion&) {
        out << "loopwise-cli " LOOPWISE_VERSION "\n";
        return kExitDone;
    } catch (const CLI::ParseError& e) {
        err << "loopwise-cli: " << e.what() << " (--help shows the usage)\n";
        return kExitUsage;
    }

    if (!request.longHex.empty()) {
        // Accepts "0A1B2C3D4E" or "0A:1B:2C:3D:4E". Anything that is not exactly five bytes is a
        // usage error.
        const auto bytes = HexToBytes(request.longHex, kTypedHexSeparators);
        if (!bytes || bytes->size() != 5) {
            err << "loopwise-cli: --long takes ten hex digits, not \"" << request.longHex << "\"\n";
            return kExitUsage;
        }
        std::array<std::uint8_t, 5> longAddress {};
        std::copy(bytes->begin(), bytes->end(), longAddress.begin());
        request.target.longAddress = longAddress;
    }

    // journal needs no port and no instrument, so it runs before the --port check, without a
    // Runner, and its code skips WithJournal.
    if (journal->parsed())
        return ShowJournal(request.json, out, err);
    if (request.target.port.empty()) {
        err << "loopwise-cli: --port is required (--help shows the usage)\n";
        return kExitUsage;
    }
    Runner runner(request, out, err, platform);
    // Only one subcommand can be parsed. The final kExitUsage is reached only if none of these
    // matched.
    const int code = identify->parsed() ? runner.Identify()
        : read->parsed()                ? runner.Read()
        : write->parsed()               ? runner.Write()
        : monitor->parsed()             ? runner.Monitor()
        : raw->parsed()                 ? runner.Raw()
        : scan->parsed()                ? runner.Scan()
        : calibrate->parsed()           ? runner.Calibrate(calibrateRequest)
        : config->parsed()              ? runner.Config()
        : commission.Parsed()           ? runner.Commission(commission, commissionRequest)
                                        : kExitUsage;
    return runner.WithJournal(code);
}

} // namespace lw
