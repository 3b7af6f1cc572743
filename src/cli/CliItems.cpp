/*
 * Builds the table of readable items and checks the entries `write` takes. Read items are made
 * once from the parameter table. CheckWrites splits each NAME=VALUE entry, finds the writable
 * parameter, and converts every comma-separated field by its type. It then applies the write
 * checks and groups fields of commands shared by several parameters into one request per command.
 * Every refusal is collected, and any refusal means no writes at all.
 */
#include "CliItems.h"

#include "HartDate.h"
#include "NumberConversion.h"
#include "UnitTables.h"
#include "WriteChecks.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lw {
namespace {

std::vector<ReadItem> MakeReadItems()
{
    std::vector<ReadItem> items;
    for (const Parameter& p : Parameters()) {
        ReadItem item { p.name, p.readCommand, {} };
        // Device-status parameters get no fields. The others list their shown fields, or the read
        // names of their field pairs when no shown list exists.
        if (!p.deviceStatus) {
            std::size_t n = 0;
            if (!p.Shown().empty())
                for (const auto field : p.Shown())
                    item.fields[n++] = field;
            else
                for (const FieldPair& pair : p.Fields())
                    item.fields[n++] = pair.read;
        }
        items.push_back(item);
    }
    return items;
}

const std::vector<ReadItem>& AllReadItems()
{
    // Built on first use and kept for the program's life, so the spans and pointers handed out
    // stay valid.
    static const std::vector<ReadItem> items = MakeReadItems();
    return items;
}

// A single-line refusal appended to the others.
void Refuse(std::string* refusal, std::string_view line)
{
    // A null refusal discards the text. Otherwise lines are joined by newlines.
    if (refusal == nullptr)
        return;
    if (!refusal->empty())
        *refusal += '\n';
    *refusal += line;
}

const char* Blank(const EntryRule& rule)
{
    // A rule without its own blank message uses its invalid message for blank input too.
    return rule.blank != nullptr ? rule.blank : rule.invalid;
}

// A unit by its name as a reply shows it, or by its code.
std::optional<std::uint32_t> UnitCode(FieldType type, std::string_view text)
{
    const std::span<const UnitEntry> table = type == FieldType::PressureUnit
        ? std::span<const UnitEntry>(kPressureUnits)
        : std::span<const UnitEntry>(kOutUnits);
    // A unit name as a reply shows it wins. Otherwise the whole text must be a decimal code.
    for (const UnitEntry& row : table)
        if (TrimmedText(row.name) == text)
            return row.code;
    std::uint32_t code = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return code;
}

// "year-month-day" in digits and nothing else; nothing when the text is otherwise.
std::optional<TypedDate> CalendarDate(std::string_view text)
{
    long long numbers[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // Fields are separated by single '-' characters, with no fixed width, so "2026-1-5" reads
        // as well.
        if (i > 0 && (at >= text.size() || text[at++] != '-'))
            return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), numbers[i]);
        // from_chars takes a leading '-' for a signed number, so a sign is refused here. Otherwise
        // "2026--5" would read as day -5.
        if (ec != std::errc() || end == text.data() + at || text[at] == '-' || text[at] == '+')
            return std::nullopt;
        at = static_cast<std::size_t>(end - text.data());
    }
    if (at != text.size())
        return std::nullopt;
    return TypedDate { numbers[0], numbers[1], numbers[2] };
}

// Why a typed date is none: the field's limits in words; nothing for a day of the calendar.
std::optional<std::string> ImpossibleDate(const TypedDate& date)
{
    if (date.year < 1900 || date.year > 2155)
        return "the year lies from 1900 to 2155";
    if (date.month < 1 || date.month > 12)
        return "the month lies from 1 to 12";
    constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. February 2024 therefore ends at
    // 29.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const long long last = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    if (date.day < 1 || date.day > last)
        return "the day lies from 1 to " + std::to_string(last) + " in that month";
    return std::nullopt;
}

// One request field's value from its text; nothing and the refusal when it does not read.
std::optional<FieldValue> ReadEntry(
    const FieldLayout& layout, const EntryRule& rule, std::string_view value, std::string* refusal)
{
    const std::string_view text = TrimmedText(value);
    switch (layout.type) {
    case FieldType::Float:
    case FieldType::FloatLE: {
        // The blank check uses the trimmed text, while ParseSingle gets the text as typed.
        const auto number = ParseSingle(value);
        if (text.empty())
            Refuse(refusal, Blank(rule));
        else if (!number)
            Refuse(refusal, rule.invalid);
        else
            return *number;
        return std::nullopt;
    }
    case FieldType::U8:
    case FieldType::U16:
    case FieldType::U24:
    case FieldType::U32: {
        long long number = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty()) {
            Refuse(refusal, Blank(rule));
            return std::nullopt;
        }
        if (ec != std::errc() || end != text.data() + text.size()) {
            Refuse(refusal, rule.invalid);
            return std::nullopt;
        }
        // A number no request field could carry is out of range like any other.
        return number < 0 || number > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(number);
    }
    case FieldType::PressureUnit:
    case FieldType::OutUnit:
        if (const auto code = UnitCode(layout.type, text))
            return *code;
        Refuse(refusal, rule.invalid);
        return std::nullopt;
    case FieldType::Date: {
        // Typed here, a date is a day of the calendar the field can hold; what an instrument
        // holds otherwise (month 0, say) only a restore writes back.
        const auto date = CalendarDate(text);
        if (!date) {
            Refuse(refusal, "date: expected year-month-day, such as 2026-12-13, not \"" + std::string(value) + "\"");
            return std::nullopt;
        }
        if (const auto why = ImpossibleDate(*date)) {
            Refuse(refusal, "date: " + std::string(text) + " is no date: " + *why);
            return std::nullopt;
        }
        return *DateToBytes(*date);
    }
    case FieldType::Packed:
    case FieldType::Latin1:
    case FieldType::Fixed:
        break;
    }
    // Packed, Latin1 and Fixed fields keep the text as typed, untrimmed.
    return std::string(value);
}

std::string UpperCase(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// The request fields of one entry: one value, or the parameter's fields comma separated.
std::optional<Fields> ReadParameterEntry(const Parameter& p, std::string_view value, std::string* refusal)
{
    const auto pairs = p.Fields();
    std::vector<std::string_view> parts;
    // A single-field parameter takes the whole value, commas included. Otherwise every comma
    // splits, and empty parts count, so "a,,b" is three fields.
    if (pairs.size() == 1) {
        parts.push_back(value);
    } else {
        for (std::size_t at = 0;;) {
            const auto comma = value.find(',', at);
            parts.push_back(value.substr(at, comma == std::string_view::npos ? comma : comma - at));
            if (comma == std::string_view::npos)
                break;
            at = comma + 1;
        }
    }
    if (parts.size() != pairs.size()) {
        // The refusal shows the expected form from the read names in upper case, such as "A,B".
        std::string form;
        for (const FieldPair& pair : pairs)
            form += (form.empty() ? "" : ",") + UpperCase(pair.read);
        Refuse(refusal, "write: " + std::string(p.name) + " takes " + form + ", not \"" + std::string(value) + "\"");
        return std::nullopt;
    }
    Fields values;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const FieldLayout* layout = FindFieldLayout(p.WriteLayout().request, pairs[i].write);
        const EntryRule* rule = p.RuleFor(pairs[i].write);
        const auto field = ReadEntry(*layout, *rule, parts[i], refusal);
        // Stops at the first field that does not read. That refusal is the only one added for this
        // entry.
        if (!field)
            return std::nullopt;
        values.Set(layout->name, *field);
    }
    return values;
}

// The first parameter written by the command when several are (they then share its request).
const Parameter* SharedRequest(std::uint8_t command)
{
    // The first parameter in table order, and only when at least two parameters share the command.
    const Parameter* first = nullptr;
    int count = 0;
    for (const Parameter& p : Parameters())
        if (p.writeCommand == command && count++ == 0)
            first = &p;
    return count > 1 ? first : nullptr;
}

std::string Names(bool writable)
{
    std::string out;
    for (const Parameter& p : Parameters())
        if (!writable || p.Writable())
            out += (out.empty() ? "" : " ") + std::string(p.name);
    return out;
}

} // namespace

std::span<const ReadItem> ReadItems()
{
    return AllReadItems();
}

const ReadItem* FindReadItem(std::string_view name)
{
    const auto& items = AllReadItems();
    const auto found
        = std::find_if(items.begin(), items.end(), [&](const ReadItem& item) { return item.name == name; });
    return found != items.end() ? &*found : nullptr;
}

std::string WritableNames()
{
    return Names(true);
}

std::string ReadableNames()
{
    return Names(false);
}

std::optional<std::vector<WriteRequest>> CheckWrites(
    std::span<const std::string> entries, std::string* refusal, std::vector<std::string>* notices)
{
    std::vector<WriteRequest> shared, writes;
    bool refused = false;
    // A refused entry does not stop the loop, so every refusal is reported in one run.
    for (const std::string& entry : entries) {
        // Split at the first '=', so a value may itself contain '='.
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            Refuse(refusal, "write: expected NAME=VALUE, got \"" + entry + "\"");
            refused = true;
            continue;
        }
        const std::string_view name = std::string_view(entry).substr(0, equals);
        const std::string_view value = std::string_view(entry).substr(equals + 1);
        const Parameter* p = FindParameter(name);
        if (p == nullptr || !p->Writable()) {
            Refuse(refusal, "write: no value named \"" + std::string(name) + "\" (writable: " + WritableNames() + ")");
            refused = true;
            continue;
        }
        const auto values = ReadParameterEntry(*p, value, refusal);
        const auto why = values ? CheckWriteValue(*p, *values) : std::nullopt;
        if (!values || why) {
            if (why)
                Refuse(refusal, *why);
            refused = true;
            continue;
        }
        // Notices are gathered for accepted entries even when a later entry is refused and nothing
        // is returned.
        if (const auto stored = StoredAs(*p, *values); stored && notices != nullptr)
            notices->push_back(*stored);
        if (const Parameter* first = SharedRequest(*p->writeCommand)) {
            // Each entry alone; the request is completed from the instrument.
            auto request = std::find_if(
                shared.begin(), shared.end(), [&](const WriteRequest& w) { return w.command == *p->writeCommand; });
            if (request == shared.end())
                request = shared.insert(shared.end(), WriteRequest { *p->writeCommand, {}, first });
            // A later entry for the same shared field overwrites the earlier one.
            for (const auto& [field, v] : values->Values())
                request->values.Set(field, v);
        } else {
            writes.push_back({ *p->writeCommand, *values });
        }
    }
    if (refused)
        return std::nullopt;
    // Shared-command requests come first, in order of first appearance, then the other writes in
    // entry order.
    shared.insert(shared.end(), writes.begin(), writes.end());
    return shared;
}

} // namespace lw
