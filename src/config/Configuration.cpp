/*
 * Reads an instrument's configuration through a command sender, writes it as a JSON document, and
 * parses such a document back with line-numbered errors. It also compares a file with the
 * instrument, and plans, runs and summarises a restore. ReadConfiguration fills a Configuration
 * whose ParameterValues keep each field's raw reply bytes ("wire"). Shown and Unit derive the
 * readable text from those bytes, which ConfigurationJson writes out and ReadParameter checks a
 * file against. CompareConfigurations yields rows in table order, PlanRestore groups the differing
 * rows into one request per write command, and RunRestore sends them in plan order, reading each
 * back and recording its state for SummariseRestore.
 */
#include "Configuration.h"

#include "FileCalls.h"
#include "Format.h"
#include "HexText.h"
#include "InstrumentIdentity.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "ResponseCodes.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace lw {
namespace {

constexpr std::string_view kFormatName = "loopwise-configuration";

// Where a reply field's bytes start in the reply data (after the two status bytes).
std::size_t FieldOffset(std::span<const FieldLayout> layout, std::string_view name)
{
    // The sum of the bytes of the fields before name. Example: for a layout of unit (1), upper (4)
    // and lower (4), "lower" gives 5. A name not in the layout gives the total length.
    std::size_t at = 0;
    for (const FieldLayout& f : layout) {
        if (f.name == name)
            return at;
        at += f.bytes;
    }
    return at;
}

std::string LongAddressHex(const std::array<std::uint8_t, 5>& address)
{
    // Ten hex digits for the five address bytes, as ParseConfiguration reads "long-address" back.
    return BytesToHex(address);
}

const FieldLayout& ReadField(const ConfigParameter& p, std::size_t i)
{
    // The lookup is dereferenced, so each field the table names must be in the read command's
    // reply layout.
    return *FindFieldLayout(p.ReadLayout().reply, p.Fields()[i].read);
}

} // namespace

Fields ParameterValue::Values() const
{
    Fields fields;
    // A missing parameter or a refused read gives no fields at all.
    if (parameter == nullptr || refusal)
        return fields;
    const auto pairs = parameter->Fields();
    // Each field is decoded alone from its own wire bytes, in the value's date order, and copied
    // under its layout name. A field whose decode produced no value is left out.
    for (std::size_t i = 0; i < pairs.size() && i < wire.size(); ++i) {
        const FieldLayout& layout = ReadField(*parameter, i);
        const Fields one = DecodeFields(std::span(&layout, 1), wire[i], dates);
        if (const FieldValue* v = one.Find(layout.name))
            fields.Set(layout.name, *v);
    }
    return fields;
}

std::string ParameterValue::Shown() const
{
    if (parameter == nullptr)
        return {};
    if (refusal)
        return "refused: " + std::string(ResponseCodeMessage(*refusal, parameter->readCommand));
    const Fields values = Values();
    std::string out;
    const auto pairs = parameter->Fields();
    // Field names are prefixed only when more than one field besides the unit field exists.
    // Example: unit, upper and lower give "upper=X lower=Y", while a lone damping field gives just
    // its text.
    const bool several = pairs.size() - (parameter->unitField.empty() ? 0 : 1) > 1;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The unit field is shown by Unit, not here.
        if (pairs[i].read == parameter->unitField)
            continue;
        const FieldValue* v = values.Find(pairs[i].read);
        if (v == nullptr)
            continue;
        const std::string text = FormatFieldValue(ReadField(*parameter, i), *v);
        out += (out.empty() ? "" : " ") + (several ? std::string(pairs[i].read) + "=" : std::string()) + text;
    }
    return out;
}

std::string ParameterValue::Unit() const
{
    if (parameter == nullptr || refusal)
        return {};
    // A parameter without a unit field has the table's fixed unit text. Otherwise the unit is the
    // decoded field formatted by its layout, or empty when that field is absent.
    if (parameter->unitField.empty())
        return std::string(parameter->unit);
    const Fields values = Values();
    const FieldValue* v = values.Find(parameter->unitField);
    const FieldLayout* layout = FindFieldLayout(parameter->ReadLayout().reply, parameter->unitField);
    return v != nullptr && layout != nullptr ? FormatFieldValue(*layout, *v) : std::string();
}

const ParameterValue* Configuration::Find(std::string_view name) const
{
    // A linear search in which the first match wins; entries without a parameter never match.
    const auto found = std::find_if(parameters.begin(), parameters.end(),
        [&](const ParameterValue& p) { return p.parameter != nullptr && p.parameter->name == name; });
    return found != parameters.end() ? &*found : nullptr;
}

std::vector<std::uint8_t> ConfigReadCommands()
{
    // Command 0 comes first because ReadConfiguration needs the identity before any parameter. The
    // rest follow in table order without duplicates.
    std::vector<std::uint8_t> commands { 0 };
    for (const ConfigParameter& p : ConfigParameters())
        if (std::find(commands.begin(), commands.end(), p.readCommand) == commands.end())
            commands.push_back(p.readCommand);
    return commands;
}

ReadOutcome ReadConfiguration(const CommandSender& send, const std::array<std::uint8_t, 5>& longAddress,
    Configuration& out, const ConfigProgress& progress)
{
    const auto commands = ConfigReadCommands();
    const auto total = ConfigParameters().size();
    // progress receives (done, total) and stops the read by returning false. total counts every
    // table parameter, including ones later skipped.
    if (progress && !progress(0, total))
        return ReadOutcome::Cancelled;
    const auto identity = send(*FindCommandLayout(0), {});
    if (!identity)
        return ReadOutcome::NoReply;
    const auto reply0 = ReadReply(*FindCommandLayout(0), *identity);
    // A refused or incomplete command 0 reply counts as no reply, since without the identity no
    // parameter could be judged.
    if (!reply0 || reply0->responseCode != 0 || !reply0->complete)
        return ReadOutcome::NoReply;
    const Fields& f = reply0->fields;
    // Missing identity fields become 0, while changeCounter and manufacturerCode stay empty when
    // absent.
    out.identity.manufacturer = f.Uint("manufacturer").value_or(0);
    out.identity.deviceType = f.Uint("device-type").value_or(0);
    out.identity.deviceId = f.Uint("device-id").value_or(0);
    out.identity.universalRevision = f.Uint("universal-revision").value_or(0);
    out.identity.deviceRevision = f.Uint("device-revision").value_or(0);
    out.identity.softwareRevision = f.Uint("software-revision").value_or(0);
    out.identity.hardwareRevision = f.Uint("hardware-revision").value_or(0);
    out.identity.changeCounter = f.Uint("config-change-counter");
    out.identity.manufacturerCode = f.Uint("manufacturer-code");
    out.identity.longAddress = longAddress;
    out.parameters.clear();
    // The instrument's date order, used to decode every date the parameters hold.
    const DateOrder dates = DatesOf(DecodeIdentity(f));

    // One reply per read command is shared by every parameter that command returns, so each
    // command goes out at most once.
    std::map<std::uint8_t, std::vector<std::uint8_t>> replies;
    for (const ConfigParameter& p : ConfigParameters()) {
        // Parameters the instrument does not hold get no entry in out.parameters, not even a
        // refusal.
        if (!HeldFor(p, out.identity))
            continue;
        auto found = replies.find(p.readCommand);
        if (found == replies.end()) {
            if (progress && !progress(out.parameters.size(), total))
                return ReadOutcome::Cancelled;
            const CommandLayout& command = p.ReadLayout();
            const auto request = command.BuildRequest({});
            auto payload = send(command, request ? *request : std::vector<std::uint8_t>());
            // A missing reply, or one shorter than the two status bytes, ends the whole read. A
            // refusal does not, since ValueFromReply records it per parameter.
            if (!payload || payload->size() < 2)
                return ReadOutcome::NoReply;
            found = replies.emplace(p.readCommand, std::move(*payload)).first;
        }
        ParameterValue value = ValueFromReply(p, found->second, dates);
        out.parameters.push_back(std::move(value));
    }
    // The loop current mode travels with the polling address (command 7's second byte).
    if (const auto loop = replies.find(7); loop != replies.end() && loop->second.size() >= 4 && loop->second[0] == 0)
        out.loopCurrentMode = loop->second[3];
    // The last call's result is ignored because the read is already complete.
    if (progress)
        progress(total, total);
    return ReadOutcome::Done;
}

DateOrder DatesOf(const ConfigIdentity& identity)
{
    // A file keeps the bytes 1, 2 and 7 of command 0 and the revision; the manufacturer
    // identification of a HART 7 instrument is not among them.
    Fields command0;
    // Only manufacturer, device type and universal revision are set; from them DecodeIdentity and
    // DatesOf give the date order.
    command0.Set("manufacturer", identity.manufacturer);
    command0.Set("device-type", identity.deviceType);
    command0.Set("universal-revision", identity.universalRevision);
    return DatesOf(DecodeIdentity(command0));
}

ParameterValue ValueFromReply(const ConfigParameter& p, std::span<const std::uint8_t> payload, DateOrder dates)
{
    ParameterValue value;
    value.parameter = &p;
    value.dates = dates;
    // A reply without status bytes counts as a refusal with code 0.
    if (payload.size() < 2) {
        value.refusal = 0;
        return value;
    }
    const std::span<const std::uint8_t> data = payload.subspan(2);
    for (const FieldPair& pair : p.Fields()) {
        const FieldLayout* layout = FindFieldLayout(p.ReadLayout().reply, pair.read);
        const std::size_t at = FieldOffset(p.ReadLayout().reply, pair.read);
        // A non-zero first status byte refuses the whole parameter, even when fields would fit. A
        // reply too short for any one field is refused too, with code 0.
        if (payload[0] != 0 || at + layout->bytes > data.size()) {
            // The instrument's code, or 0 for a reply that left the value out.
            value.wire.clear();
            value.refusal = payload[0];
            return value;
        }
        // Each field's bytes are copied as received, in the order of the table's field pairs.
        value.wire.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
            data.begin() + static_cast<std::ptrdiff_t>(at + layout->bytes));
    }
    return value;
}

std::string UtcTimestamp()
{
    // The saved time in UTC, to the second.
    return NowText("%Y-%m-%dT%H:%M:%SZ", TimeZone::Utc);
}

std::string ConfigurationJson(const Configuration& config)
{
    const ConfigIdentity& id = config.identity;
    std::string out = "{\n";
    // Members go out in the order ParseConfiguration checks them, with format and schema-version
    // first.
    out += "  \"format\": " + JsonString(kFormatName) + ",\n";
    out += Format("  \"schema-version\": %d,\n", kConfigSchemaVersion);
    out += "  \"tool-version\": " + JsonString(config.toolVersion) + ",\n";
    out += "  \"saved\": " + JsonString(config.savedAt) + ",\n";
    out += "  \"identity\": {\n";
    out += Format("    \"manufacturer\": %u,\n    \"device-type\": %u,\n    \"device-id\": %u,\n", id.manufacturer,
        id.deviceType, id.deviceId);
    out += Format(
        "    \"universal-revision\": %u,\n    \"device-revision\": %u,\n", id.universalRevision, id.deviceRevision);
    out += Format(
        "    \"software-revision\": %u,\n    \"hardware-revision\": %u,\n", id.softwareRevision, id.hardwareRevision);
    out += "    \"long-address\": " + JsonString(LongAddressHex(id.longAddress)) + ",\n";
    // An unknown counter is written as JSON null, which Whole accepts on reading through
    // allowNull.
    out += "    \"config-change-counter\": "
        + (id.changeCounter ? Format("%u", *id.changeCounter) : std::string("null")) + "\n";
    out += "  },\n  \"parameters\": [";
    bool first = true;
    for (const ParameterValue& v : config.parameters) {
        // Each entry's parameter is set: ValueFromReply and ReadParameter both set it before an
        // entry is kept.
        const ConfigParameter& p = *v.parameter;
        out += first ? "\n" : ",\n";
        first = false;
        out += "    { \"name\": " + JsonString(p.name) + Format(", \"command\": %u, ", unsigned { p.readCommand });
        // A refused parameter records its code and words in place of value, unit and wire;
        // ReadParameter accepts exactly those members.
        if (v.refusal) {
            out += Format("\"refused\": { \"response-code\": %u, \"words\": ", unsigned { *v.refusal })
                + JsonString(ResponseCodeMessage(*v.refusal, p.readCommand)) + " } }";
            continue;
        }
        // value and unit are derived from the wire bytes as they are written, so a freshly saved
        // file passes ReadParameter's agreement check.
        out += "\"value\": " + JsonString(v.Shown()) + ", \"unit\": " + JsonString(v.Unit()) + ", \"wire\": { ";
        const auto pairs = p.Fields();
        for (std::size_t i = 0; i < pairs.size(); ++i)
            out += (i > 0 ? ", " : "") + JsonString(pairs[i].read) + ": " + JsonString(BytesToHex(v.wire[i]));
        out += " } }";
    }
    out += "\n  ]\n}\n";
    return out;
}

namespace {

// Reads the document's members with their lines; the first problem wins.
class FileReader {
public:
    explicit FileReader(std::string* error)
        : error_(error)
    {
    }

    // Only the first failure's text reaches *error, and later ones just keep ok_ false. It returns
    // false so callers can return Fail(...) directly.
    bool Fail(int line, const std::string& reason)
    {
        if (ok_ && error_ != nullptr)
            *error_ = "line " + std::to_string(line) + ": " + reason;
        ok_ = false;
        return false;
    }
    bool Ok() const { return ok_; }

    const JsonValue* Need(const JsonValue& object, std::string_view name)
    {
        const JsonValue* v = object.Member(name);
        if (v == nullptr)
            Fail(object.line, "\"" + std::string(name) + "\" is missing");
        return v;
    }
    std::optional<std::string> Text(const JsonValue& object, std::string_view name)
    {
        const JsonValue* v = Need(object, name);
        if (v == nullptr)
            return std::nullopt;
        // A number or any other non-string is refused at the member's own line.
        if (v->String() == nullptr) {
            Fail(v->line, "\"" + std::string(name) + "\" must be a text in quotes");
            return std::nullopt;
        }
        return *v->String();
    }
    // A whole number in [0, max]; with allowNull, null gives nothing without an error.
    std::optional<std::uint32_t> Whole(
        const JsonValue& object, std::string_view name, std::uint32_t max, bool allowNull = false)
    {
        const JsonValue* v = Need(object, name);
        if (v == nullptr || (allowNull && v->IsNull()))
            return std::nullopt;
        const double* n = v->Number();
        // Example with max 255: 12 passes, while 12.5, -1 and 256 fail.
        if (n == nullptr || *n < 0 || *n > max || std::floor(*n) != *n) {
            Fail(v->line, "\"" + std::string(name) + "\" must be a whole number 0.." + std::to_string(max));
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*n);
    }
    // No members but these.
    bool Only(const JsonValue& object, std::initializer_list<std::string_view> names)
    {
        // The first unknown member fails. Members() is dereferenced, so object must be a JSON
        // object.
        for (const auto& [key, value] : *object.Members())
            if (std::find(names.begin(), names.end(), key) == names.end())
                return Fail(value.line, "unknown member \"" + key + "\"");
        return true;
    }

private:
    std::string* error_;
    bool ok_ = true;
};

// A date's bytes are read in `dates`, the order of the instrument the file was saved from.
std::optional<ParameterValue> ReadParameter(FileReader& r, const JsonValue& item, DateOrder dates)
{
    if (item.Members() == nullptr) {
        r.Fail(item.line, "each parameter must be an object");
        return std::nullopt;
    }
    const auto name = r.Text(item, "name");
    if (!name)
        return std::nullopt;
    const ConfigParameter* p = FindConfigParameter(*name);
    if (p == nullptr) {
        // The name must be one of the table's parameters.
        r.Fail(item.Member("name")->line, "unknown parameter \"" + *name + "\"");
        return std::nullopt;
    }
    const auto command = r.Whole(item, "command", 255);
    if (!command)
        return std::nullopt;
    // The command must equal the table's read command for that name.
    if (*command != p->readCommand) {
        r.Fail(item.Member("command")->line,
            Format("\"%s\" is read by command %u, not %u", name->c_str(), unsigned { p->readCommand }, *command));
        return std::nullopt;
    }
    ParameterValue value;
    value.dates = dates;
    value.parameter = p;
    // With "refused" present, the item may hold only name, command and refused, and "refused" only
    // its code and words. The words are checked as text but not kept.
    if (const JsonValue* refused = item.Member("refused")) {
        if (!r.Only(item, { "name", "command", "refused" }))
            return std::nullopt;
        if (refused->Members() == nullptr) {
            r.Fail(refused->line, "\"refused\" must be an object");
            return std::nullopt;
        }
        const auto code = r.Whole(*refused, "response-code", 255);
        if (!code || !r.Text(*refused, "words") || !r.Only(*refused, { "response-code", "words" }))
            return std::nullopt;
        value.refusal = static_cast<std::uint8_t>(*code);
        return value;
    }
    // Only runs before value is read, so an unknown member is reported ahead of a missing one.
    // unit is read only after value succeeded.
    const auto shownValue
        = r.Only(item, { "name", "command", "value", "unit", "wire" }) ? r.Text(item, "value") : std::nullopt;
    const auto shownUnit = shownValue ? r.Text(item, "unit") : std::nullopt;
    if (!shownValue || !shownUnit)
        return std::nullopt;
    const JsonValue* wire = r.Need(item, "wire");
    if (wire == nullptr)
        return std::nullopt;
    if (wire->Members() == nullptr) {
        r.Fail(wire->line, "\"wire\" must be an object");
        return std::nullopt;
    }
    std::vector<std::string_view> names;
    // Every field of the parameter must appear in "wire" as the hex of exactly its byte count,
    // e.g. a four-byte field as eight hex digits.
    for (std::size_t i = 0; i < p->Fields().size(); ++i) {
        const FieldLayout& layout = ReadField(*p, i);
        names.push_back(layout.name);
        const auto hex = r.Text(*wire, layout.name);
        if (!hex)
            return std::nullopt;
        auto bytes = HexToBytes(*hex);
        if (!bytes || bytes->size() != layout.bytes) {
            r.Fail(wire->Member(layout.name)->line,
                Format("\"%s\" must be %u bytes as hex digits", std::string(layout.name).c_str(),
                    unsigned { layout.bytes }));
            return std::nullopt;
        }
        value.wire.push_back(std::move(*bytes));
    }
    // Members of wire that are not among the field names are refused.
    for (const auto& [key, v] : *wire->Members())
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            r.Fail(v.line, "unknown member \"" + key + "\"");
            return std::nullopt;
        }
    // The readable value is what a person checks and edits: a file whose wire bytes say
    // otherwise would write what nobody read. Refused rather than guessed.
    const std::string fromWire = value.Shown();
    const std::string unitFromWire = value.Unit();
    // When value and unit both differ, the value is the one reported.
    if (*shownValue != fromWire || *shownUnit != unitFromWire) {
        const bool valueDiffers = *shownValue != fromWire;
        r.Fail(item.Member(valueDiffers ? "value" : "unit")->line,
            Format("\"%s\": the %s \"%s\" disagrees with its wire bytes, which hold \"%s\" (edit both, or "
                   "save the file again from the instrument)",
                name->c_str(), valueDiffers ? "value" : "unit", (valueDiffers ? *shownValue : *shownUnit).c_str(),
                (valueDiffers ? fromWire : unitFromWire).c_str()));
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Configuration> ParseConfiguration(std::string_view text, std::string* error)
{
    JsonError jsonError;
    const auto document = ReadJson(text, &jsonError);
    if (!document) {
        // JSON syntax errors carry ReadJson's own error text, not FileReader's line format.
        if (error != nullptr)
            *error = jsonError.Text();
        return std::nullopt;
    }
    FileReader r(error);
    if (document->Members() == nullptr) {
        r.Fail(document->line, "not a configuration file: the document is not an object");
        return std::nullopt;
    }
    const JsonValue* format = document->Member("format");
    // A missing or wrong format member is reported as not this tool's file, at the format's line
    // if it exists or else the document's.
    if (format == nullptr || format->String() == nullptr || *format->String() != kFormatName) {
        r.Fail(format != nullptr ? format->line : document->line, "not a configuration file of this tool");
        return std::nullopt;
    }
    const JsonValue* schema = r.Need(*document, "schema-version");
    if (schema == nullptr)
        return std::nullopt;
    // Only the exact schema version is read. Another number is shown with %g, e.g. 2 as "2".
    if (schema->Number() == nullptr || *schema->Number() != kConfigSchemaVersion) {
        const std::string shown = schema->Number() != nullptr ? Format("%g", *schema->Number()) : "not a number";
        r.Fail(schema->line,
            "schema version " + shown + " is unknown to this tool (it reads version "
                + std::to_string(kConfigSchemaVersion) + ")");
        return std::nullopt;
    }
    // Unknown top-level members are refused before any member's value is read.
    if (!r.Only(*document, { "format", "schema-version", "tool-version", "saved", "identity", "parameters" }))
        return std::nullopt;
    Configuration config;
    const auto tool = r.Text(*document, "tool-version");
    const auto saved = r.Text(*document, "saved");
    const JsonValue* identity = r.Need(*document, "identity");
    if (!tool || !saved || identity == nullptr)
        return std::nullopt;
    config.toolVersion = *tool;
    config.savedAt = *saved;
    if (identity->Members() == nullptr) {
        r.Fail(identity->line, "\"identity\" must be an object");
        return std::nullopt;
    }
    ConfigIdentity& id = config.identity;
    // Each of these is bounded by 255; device-id is bounded by 0xFFFFFF below.
    const std::pair<std::string_view, std::uint32_t*> numbers[] = {
        { "manufacturer", &id.manufacturer },
        { "device-type", &id.deviceType },
        { "universal-revision", &id.universalRevision },
        { "device-revision", &id.deviceRevision },
        { "software-revision", &id.softwareRevision },
        { "hardware-revision", &id.hardwareRevision },
    };
    for (const auto& [name, target] : numbers) {
        const auto n = r.Whole(*identity, name, 255);
        if (!n)
            return std::nullopt;
        *target = *n;
    }
    const auto deviceId = r.Whole(*identity, "device-id", 0xFFFFFF);
    if (!deviceId)
        return std::nullopt;
    id.deviceId = *deviceId;
    // A bad counter only calls Fail here, and r.Ok() below catches it; null leaves the counter
    // empty.
    id.changeCounter = r.Whole(*identity, "config-change-counter", 0xFFFF, true);
    const auto longAddress = r.Text(*identity, "long-address");
    if (!r.Ok() || !longAddress)
        return std::nullopt;
    const auto addressBytes = HexToBytes(*longAddress);
    // Exactly five bytes are required, and text that HexToBytes refuses also lands here.
    if (!addressBytes || addressBytes->size() != 5) {
        r.Fail(identity->Member("long-address")->line, "\"long-address\" must be ten hex digits");
        return std::nullopt;
    }
    std::copy(addressBytes->begin(), addressBytes->end(), id.longAddress.begin());
    if (!r.Only(*identity,
            { "manufacturer", "device-type", "device-id", "universal-revision", "device-revision", "software-revision",
                "hardware-revision", "long-address", "config-change-counter" }))
        return std::nullopt;

    const JsonValue* parameters = r.Need(*document, "parameters");
    if (parameters == nullptr)
        return std::nullopt;
    if (parameters->Elements() == nullptr) {
        r.Fail(parameters->line, "\"parameters\" must be a list");
        return std::nullopt;
    }
    for (const JsonValue& item : *parameters->Elements()) {
        // The identity is parsed first, so each item's dates are decoded in the saved instrument's
        // order, whatever the member order in the text.
        auto value = ReadParameter(r, item, DatesOf(config.identity));
        if (!value)
            return std::nullopt;
        // A name may appear only once.
        if (config.Find(value->parameter->name) != nullptr) {
            r.Fail(item.line, "\"" + std::string(value->parameter->name) + "\" appears twice");
            return std::nullopt;
        }
        // Parameters point into the table's span, so comparing the pointers in the sort below
        // orders them as the table does.
        config.parameters.push_back(std::move(*value));
    }
    // Kept in list order whatever the file's order.
    std::stable_sort(config.parameters.begin(), config.parameters.end(),
        [](const ParameterValue& a, const ParameterValue& b) { return a.parameter < b.parameter; });
    return config;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error)
{
    WholeFile file;
    std::string why;
    // Begin, Write and Commit run in that order. A Begin failure is reported as not creating the
    // file, and a later one as not writing it.
    if (!file.Begin(path, why)) {
        if (error != nullptr)
            *error = "cannot create a file beside " + path + ": " + why;
        return false;
    }
    if (!file.Write(text, why) || !file.Commit(why)) {
        if (error != nullptr)
            *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    const auto tooLarge = [&](const std::string& size) {
        return fail(path + ": file too large: " + size + ", at most " + std::to_string(kMaxConfigFileBytes));
    };
    const int fd = files::OpenForReading(path);
    if (fd < 0)
        return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat info { };
    // If fstat fails or the file is not regular, this early check is skipped; the read loop still
    // enforces the limit.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<std::uintmax_t>(info.st_size) > kMaxConfigFileBytes) {
        ::close(fd);
        return tooLarge(std::to_string(info.st_size) + " bytes");
    }
    // Read to one byte past the limit: a file that grew meanwhile, or a stream, ends there too.
    std::string text;
    char buffer[65536];
    // With limit L, each read asks for at most L+1 minus what is held. The text never exceeds L+1
    // bytes, and reaching L+1 means the file was too large.
    while (text.size() <= kMaxConfigFileBytes) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxConfigFileBytes + 1 - text.size()));
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string why = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return fail(why);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.size() > kMaxConfigFileBytes)
        return tooLarge("more than " + std::to_string(kMaxConfigFileBytes) + " bytes");
    return text;
}

std::size_t Comparison::Differences() const
{
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.differs; }));
}

Comparison CompareConfigurations(const Configuration& file, const Configuration& instrument)
{
    Comparison out;
    for (const ConfigParameter& p : ConfigParameters()) {
        // Rows follow table order. A parameter absent from both sides gets no row, and one missing
        // on only one side always differs.
        ConfigDifference row { &p, file.Find(p.name), instrument.Find(p.name), false };
        if (row.file == nullptr && row.instrument == nullptr)
            continue;
        row.differs = row.file == nullptr || row.instrument == nullptr || !row.file->SameAs(*row.instrument);
        out.rows.push_back(row);
    }
    // counterMoved is set only when both sides know their counter.
    if (file.identity.changeCounter && instrument.identity.changeCounter)
        out.counterMoved = *file.identity.changeCounter != *instrument.identity.changeCounter;
    return out;
}

RestoreCheck CheckRestore(const Configuration& file, const Configuration& instrument, std::string* reason)
{
    const ConfigIdentity& f = file.identity;
    const ConfigIdentity& i = instrument.identity;
    const auto say = [&](RestoreCheck check, const std::string& text) {
        if (reason != nullptr)
            *reason = text;
        return check;
    };
    // The checks run in this order: another device type, then a write-protected instrument, then
    // another device ID. So a write-protected instrument with another device ID reports
    // WriteProtected.
    if (f.manufacturer != i.manufacturer || f.deviceType != i.deviceType)
        return say(RestoreCheck::AnotherDeviceType,
            Format("the file is for another device type (manufacturer %u, device type %u; the instrument: "
                   "manufacturer %u, device type %u): nothing written",
                f.manufacturer, f.deviceType, i.manufacturer, i.deviceType));
    if (const ParameterValue* protect = instrument.Find("write-protect"))
        if (protect->Values().Uint("write-protect").value_or(0) != 0)
            return say(RestoreCheck::WriteProtected, "the instrument is write-protected: nothing written");
    if (f.deviceId != i.deviceId)
        return say(RestoreCheck::AnotherInstrument,
            Format("the file was saved from another instrument of this type (device ID %u; this one: %u)", f.deviceId,
                i.deviceId));
    return RestoreCheck::Allowed;
}

bool HeldFor(const ConfigParameter& parameter, const ConfigIdentity& instrument)
{
    // A maker-specific parameter is held only when OriginOf places the instrument and that origin
    // reports it as made by the transmitter maker.
    if (!parameter.MakerSpecific())
        return true;
    const auto origin = OriginOf(
        instrument.universalRevision, instrument.manufacturer, instrument.deviceType, instrument.manufacturerCode);
    return origin && origin->MadeByTransmitterMaker();
}

bool SameInstrument(const Configuration& file, const Configuration& instrument)
{
    const ConfigIdentity& f = file.identity;
    const ConfigIdentity& i = instrument.identity;
    // Manufacturer, device type and device ID decide; revisions and long address are not compared.
    return f.manufacturer == i.manufacturer && f.deviceType == i.deviceType && f.deviceId == i.deviceId;
}

std::vector<RestoreStep> PlanRestore(
    const Comparison& comparison, const Configuration& instrument, std::vector<std::string>* skipped, bool withIdentity)
{
    std::vector<RestoreStep> plan;
    std::map<const ConfigParameter*, const ParameterValue*> fileValues;
    for (const ConfigDifference& row : comparison.rows) {
        // Only rows that differ and have a file value are planned.
        if (!row.differs || row.file == nullptr)
            continue;
        if (!HeldFor(*row.parameter, instrument.identity)) {
            // The reason is RefusalFor's text for the write command, or the read command when
            // there is none; it is empty when RefusalFor gives nothing.
            if (skipped != nullptr)
                skipped->push_back(std::string(row.parameter->name) + ": "
                    + RefusalFor(row.parameter->writeCommand.value_or(row.parameter->readCommand),
                        OriginOf(instrument.identity.universalRevision, instrument.identity.manufacturer,
                            instrument.identity.deviceType, instrument.identity.manufacturerCode))
                          .value_or(""));
            continue;
        }
        if (!withIdentity && IsIdentityParameter(*row.parameter))
            continue; // the caller chose so and names them itself
        // A value the file saved as refused has no bytes to write.
        if (row.file->refusal) {
            if (skipped != nullptr)
                skipped->push_back(std::string(row.parameter->name) + ": the file holds no value (refused when saved)");
            continue;
        }
        fileValues[row.parameter] = row.file;
        const CommandLayout* command = &row.parameter->WriteLayout();
        // Parameters with the same write command share one step, in the order their first rows
        // appear.
        auto step = std::find_if(plan.begin(), plan.end(), [&](const RestoreStep& s) { return s.command == command; });
        if (step == plan.end())
            step = plan.insert(plan.end(), RestoreStep { command, {}, {} });
        step->parameters.push_back(row.parameter);
    }
    // Each request from the file's values of the parameters it carries, the instrument's for
    // the rest of its fields (the tag record travels whole).
    for (auto step = plan.begin(); step != plan.end();) {
        bool complete = true;
        for (const FieldLayout& f : step->command->request) {
            // Fixed request fields take the layout's fixed bytes, zero-padded to the field's size.
            if (f.type == FieldType::Fixed) {
                for (std::size_t i = 0; i < f.bytes; ++i)
                    step->data.push_back(i < f.fixed.size() ? f.fixed[i] : 0);
                continue;
            }
            const std::vector<std::uint8_t>* bytes = nullptr;
            // For a data field, the parameter this command writes under that field name supplies
            // the bytes. Its file value is used when it is planned; otherwise the instrument's
            // value is used if its size matches.
            for (const ConfigParameter& p : ConfigParameters()) {
                if (p.writeCommand != step->command->number)
                    continue;
                const auto pairs = p.Fields();
                for (std::size_t i = 0; i < pairs.size(); ++i) {
                    if (pairs[i].write != f.name)
                        continue;
                    const auto fromFile = fileValues.find(&p);
                    const ParameterValue* source
                        = fromFile != fileValues.end() ? fromFile->second : instrument.Find(p.name);
                    if (bytes == nullptr && source != nullptr && !source->refusal && i < source->wire.size()
                        && source->wire[i].size() == f.bytes)
                        bytes = &source->wire[i];
                    // A planned file value replaces any bytes chosen before, without the size
                    // check.
                    if (fromFile != fileValues.end() && i < source->wire.size())
                        bytes = &source->wire[i];
                }
            }
            // One field with no source drops the whole step, and every parameter it carried is
            // listed as skipped.
            if (bytes == nullptr) {
                complete = false;
                break;
            }
            step->data.insert(step->data.end(), bytes->begin(), bytes->end());
        }
        if (complete) {
            // Without the mode an instrument takes a non-zero address for multidrop (4 mA) and 0
            // for a driven loop current: the one it holds goes along.
            if (step->command->number == 6 && instrument.loopCurrentMode)
                step->data.push_back(*instrument.loopCurrentMode);
            ++step;
            continue;
        }
        if (skipped != nullptr)
            for (const ConfigParameter* p : step->parameters)
                skipped->push_back(std::string(p->name) + ": the rest of its request is not known");
        // erase returns the next step, so the loop neither advances nor skips here.
        step = plan.erase(step);
    }
    return plan;
}

std::string RestoreStep::Outcome() const
{
    switch (state) {
    case State::Pending:
        return "not written";
    case State::Done:
        return "done";
    case State::Refused:
        // Refused gives the command's words for the code, followed by the code itself.
        return "refused: " + std::string(command->Words(responseCode))
            + Format(" (response code %u)", unsigned { responseCode });
    case State::ReadBackDiffers:
        return "written, but the instrument reads back another value";
    case State::NoReply:
        return kNoReplyOutcome;
    }
    return {};
}

RestoreSummary SummariseRestore(const std::vector<RestoreStep>& plan)
{
    RestoreSummary summary;
    for (const RestoreStep& step : plan) {
        // Done and ReadBackDiffers count as written, NoReply as unknown, and Pending and Refused
        // as unwritten.
        const bool written
            = step.state == RestoreStep::State::Done || step.state == RestoreStep::State::ReadBackDiffers;
        std::string& names = written                    ? summary.written
            : step.state == RestoreStep::State::NoReply ? summary.unknown
                                                        : summary.unwritten;
        for (const ConfigParameter* p : step.parameters)
            names += (names.empty() ? "" : ", ") + std::string(p->name);
    }
    // An empty list reads "nothing".
    for (std::string* names : { &summary.written, &summary.unknown, &summary.unwritten })
        if (names->empty())
            *names = "nothing";
    return summary;
}

bool RunRestore(std::vector<RestoreStep>& plan, const Configuration& file, const CommandSender& send,
    const std::function<void(const RestoreStep&)>& after)
{
    for (RestoreStep& step : plan) {
        const auto reply = send(*step.command, step.data);
        // A missing or short reply stops the run: later steps stay Pending and the function
        // returns false.
        if (!reply || reply->size() < 2) {
            step.state = RestoreStep::State::NoReply;
            if (after)
                after(step);
            return false;
        }
        step.responseCode = (*reply)[0];
        // A refusal is recorded and the run goes on to the next step.
        if (step.responseCode != 0) {
            step.state = RestoreStep::State::Refused;
            if (after)
                after(step);
            continue;
        }
        // Read back: every parameter the write carried must now hold the file's bytes.
        const ConfigParameter& first = *step.parameters.front();
        // The first parameter's read command serves all of the step's parameters, and each field
        // is looked up in that command's reply.
        const CommandLayout& readCommand = first.ReadLayout();
        const auto request = readCommand.BuildRequest({});
        const auto readBack = send(readCommand, request ? *request : std::vector<std::uint8_t>());
        if (!readBack || readBack->size() < 2) {
            step.state = RestoreStep::State::NoReply;
            if (after)
                after(step);
            return false;
        }
        const auto data = std::span(*readBack).subspan(2);
        // A non-zero response code to the read-back marks the step ReadBackDiffers.
        bool same = (*readBack)[0] == 0;
        for (const ConfigParameter* p : step.parameters) {
            const ParameterValue* wanted = file.Find(p->name);
            const auto pairs = p->Fields();
            for (std::size_t i = 0; same && i < pairs.size(); ++i) {
                const FieldLayout* layout = FindFieldLayout(readCommand.reply, pairs[i].read);
                const std::size_t at = FieldOffset(readCommand.reply, pairs[i].read);
                // Each file field's bytes must match the read-back at the field's offset, and the
                // first mismatch ends the comparison.
                same = at + layout->bytes <= data.size()
                    && std::equal(
                        wanted->wire[i].begin(), wanted->wire[i].end(), data.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        step.state = same ? RestoreStep::State::Done : RestoreStep::State::ReadBackDiffers;
        if (after)
            after(step);
    }
    return true;
}

} // namespace lw
