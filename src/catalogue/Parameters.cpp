/*
 * Holds the fixed table of user-visible parameters and the lookups over it. Each Parameter keeps
 * its field pairs, shown names, rules and labels in fixed-size arrays, and the span accessors cut
 * each array at its first empty entry, so an entry with a blank name ends the list. Lookups return
 * pointers into the static table, or nullptr when nothing matches. The table order carries
 * meaning: RestoredParameters takes a single run of restored entries. A non-restored entry placed
 * inside that run ends it there, and a restored entry placed after the run is left out.
 */
#include "Parameters.h"

#include <algorithm>

namespace lw {
namespace {

using Q = Quantity;

// The code list of the alarm-direction rule: that rule's range is 0 to 255, yet an entry passes
// only if it is one of these three codes.
constexpr std::uint32_t kAlarmCodes[] = { 0x00, 0x01, 0xEF }; // high, low, keep

// The window's limits and words; output currents in mA. Read-only values first, then the
// restored ones in restore order, then the rest.
constexpr Parameter kParameters[] = {
    { .name = "pv",
        .readCommand = 1,
        .fields = { { { "pv", {} } } },
        .shown = { "pv", "unit" },
        .labels = { { { "pv", {}, "PV", Q::Pressure, true } } } },
    { .name = "current",
        .readCommand = 2,
        .fields = { { { "current", {} } } },
        .labels = { { { "current", {}, "current", Q::Milliamps, true } } } },
    { .name = "percent",
        .readCommand = 2,
        .fields = { { { "percent", {} } } },
        .labels = { { { "percent", {}, "percent", Q::Percent, true } } } },

    { .name = "unit",
        .readCommand = 15,
        .fields = { { { "unit", "unit" } } },
        .writeCommand = 44,
        .restored = true,
        .rules = { { { "unit", "Invalid unit, please check!" } } } },
    // The range travels with its unit: restored after the unit, in the file's unit.
    { .name = "range",
        .readCommand = 15,
        .fields = { { { "lower", "lower" }, { "upper", "upper" }, { "unit", "unit" } } },
        .writeCommand = 35,
        .shown = { "upper", "lower", "unit" },
        .unitField = "unit",
        .restored = true,
        .rules = { { { "unit", "Unknown range unit!" }, { "upper", "Invalid upper range value!" },
            { "lower", "Invalid lower range value!" } } },
        .labels = { { { "lower", "upper", "range", Q::Pressure } } } },
    { .name = "transfer-function",
        .readCommand = 15,
        .fields = { { { "transfer-function", "transfer-function" } } },
        .writeCommand = 47,
        .restored = true,
        .rules = { { { "transfer-function", "Invalid transfer function code!", nullptr, 0, 1 } } } },
    { .name = "damping",
        .readCommand = 15,
        .fields = { { { "damping", "damping" } } },
        .writeCommand = 34,
        .unit = "s",
        .restored = true,
        .rules
        = { { { .field = "damping", .invalid = "Invalid damping value!", .blank = "Please enter data first!" } } },
        .labels = { { { "damping", {}, "damping", Q::Seconds } } } },
    { .name = "cutoff",
        .readCommand = 218,
        .fields = { { { "cutoff", "cutoff" } } },
        .writeCommand = 219,
        .unit = "%",
        .restored = true,
        .rules
        = { { { .field = "cutoff", .invalid = "Set low cutoff% failed!", .blank = "Please enter data first!" } } },
        .labels = { { { "cutoff", {}, "cutoff", Q::Percent } } } },
    { .name = "tag",
        .readCommand = 13,
        .fields = { { { "tag", "tag" } } },
        .writeCommand = 18,
        .restored = true,
        .rules
        = { { { "tag", "Please check for invalid characters of Tag!", "Tag too long: at most 8 characters!" } } } },
    { .name = "descriptor",
        .readCommand = 13,
        .fields = { { { "descriptor", "descriptor" } } },
        .writeCommand = 18,
        .restored = true,
        .rules = { { { "descriptor", "Please check for invalid characters of Descriptor!",
            "Descriptor too long: at most 16 characters!" } } } },
    { .name = "date",
        .readCommand = 13,
        .fields = { { { "date", "date" } } },
        .writeCommand = 18,
        .restored = true,
        .rules = { { { "date", "\"Date\"Format\"year-month-day\"!",
            "\"Date\" out of range: year 1900~2155, month and day 0~255!" } } } },
    { .name = "message",
        .readCommand = 12,
        .fields = { { { "message", "message" } } },
        .writeCommand = 17,
        .restored = true,
        .rules = { { { "message", "Please check for invalid characters of Message!",
            "Message too long: at most 32 characters!" } } } },
    { .name = "assembly",
        .readCommand = 16,
        .fields = { { { "assembly", "assembly" } } },
        .writeCommand = 19,
        .restored = true,
        .rules = { { { "assembly", "Invalid assembly!", "Assembly out of range: 0~16777215!", 0, 16777215, {},
            "Please enter data!" } } } },
    { .name = "long-tag",
        .readCommand = 20,
        .fields = { { { "long-tag", "long-tag" } } },
        .writeCommand = 22,
        .restored = true,
        .rules
        = { { { "long-tag", "Long tag character not allowed!", "Long tag too long: at most 32 characters!" } } } },
    { .name = "alarm-direction",
        .readCommand = 15,
        .fields = { { { "alarm-direction", "alarm-direction" } } },
        .writeCommand = 135,
        .restored = true,
        .rules = { { { "alarm-direction", "Invalid alarm code!", nullptr, 0, 255, kAlarmCodes } } } },
    { .name = "alarm-current",
        .readCommand = 221,
        .fields = { { { "alarm-low", "low" }, { "alarm-high", "high" } } },
        .writeCommand = 222,
        .unit = "mA",
        .restored = true,
        .rules = { { { "low", "Low alarm current incorrect!", "Low alarm current out of range!", 3.5, 8.0, {},
                         "Please enter data!" },
            { "high", "High alarm current incorrect!", "High alarm current out of range!", 16.0, 22.0, {},
                "Please enter data!" } } },
        .labels = { { { "alarm-low", "alarm-high", "alarm currents", Q::Milliamps } } } },
    { .name = "saturation-current",
        .readCommand = 223,
        .fields = { { { "saturation-low", "low" }, { "saturation-high", "high" } } },
        .writeCommand = 224,
        .unit = "mA",
        .restored = true,
        .rules = { { { "low", "低点饱和电流不正确!", "低点饱和电流超范围!", 3.6, 8.0, {}, "请输入低点饱和电流!" },
            { "high", "高点饱和电流不正确!", "高点饱和电流超范围!", 16.0, 22.0, {}, "请输入高点饱和电流!" } } },
        .labels = { { { "saturation-low", "saturation-high", "saturation currents", Q::Milliamps } } } },
    { .name = "display",
        .readCommand = 165,
        .fields = { { { "display", "display" } } },
        .writeCommand = 134,
        .restored = true,
        .rules = { { { "display", "Invalid display code!", nullptr, 0, 3 } } } },
    // `read out` shows the OUT value with its range; a file holds the range.
    { .name = "out",
        .readCommand = 214,
        .fields = { { { "out-lower", "out-lower" }, { "out-upper", "out-upper" }, { "out-unit", "out-unit" } } },
        .writeCommand = 215,
        .shown = { "out", "out-unit", "out-lower", "out-upper" },
        .unitField = "out-unit",
        .restored = true,
        .rules = { { { "out-unit", "Unknown OUT unit!" },
            { .field = "out-lower", .invalid = "Invalid OUT LRV!", .blank = "Please enter OUT LRV!" },
            { .field = "out-upper", .invalid = "Invalid OUT URV!", .blank = "Please enter OUT URV!" } } },
        .labels
        = { { { "out", {}, "OUT", Q::OutValue, true }, { "out-lower", "out-upper", "OUT range", Q::OutValue } } } },
    { .name = "polling-address",
        .readCommand = 7,
        .fields = { { { "address", "address" } } },
        .writeCommand = 6,
        .restored = true,
        .rules = { { { "address", "Invalid polling address!", "Enter Addr: H5:0~15; H7:0~63.", 0, 63, {},
            "Please enter polling address!" } } },
        .labels = { { { "address", {}, "polling address" } } } },
    { .name = "burst-command",
        .readCommand = 105,
        .fields = { { { "burst-command", "burst-command" } } },
        .writeCommand = 108,
        .restored = true,
        .rules = { { { "burst-command", "Invalid burst command!", nullptr, 1, 3 } } } },
    // Burst mode and write protection last: bursts crowd the line, protection refuses writes.
    { .name = "burst-mode",
        .readCommand = 105,
        .fields = { { { "burst-mode", "burst-mode" } } },
        .writeCommand = 109,
        .restored = true,
        .rules = { { { "burst-mode", "Invalid burst mode!", nullptr, 0, 1 } } } },
    { .name = "write-protect",
        .readCommand = 15,
        .fields = { { { "write-protect", "write-protect" } } },
        .writeCommand = 192,
        .restored = true,
        .rules = { { { "write-protect", "Invalid protect code!", nullptr, 0, 1 } } } },

    { .name = "version", .readCommand = 172, .fields = { { { "version", {} } } } },
    { .name = "status", .readCommand = 0, .deviceStatus = true },
};

// Gives the leading items of a fixed array up to, but not including, the first item the predicate
// calls empty, or the whole array when none is empty. The range parameter fills all three field
// pairs, so its span has 3 items; pv fills one and leaves two default pairs, so its span has 1.
template <class T, std::size_t N, class Empty> std::span<const T> UpToEmpty(const std::array<T, N>& items, Empty empty)
{
    const auto count = std::find_if(items.begin(), items.end(), empty) - items.begin();
    // The span points into the array passed in, so it is valid only while that Parameter lives.
    return std::span<const T>(items).first(static_cast<std::size_t>(count));
}

} // namespace

// Tests the classes from narrowest to widest: device-specific, then reserved, then common
// practice. It returns Universal only when neither command falls in any of them. With a universal
// read and a common-practice write, the loop stops at CommonPractice.
CommandClass Parameter::Class() const
{
    const CommandClass read = CommandClassOf(readCommand);
    // A read-only parameter compares its read class twice, so its class is just that of the read
    // command.
    const CommandClass write = writeCommand ? CommandClassOf(*writeCommand) : read;
    for (const CommandClass c : { CommandClass::DeviceSpecific, CommandClass::Reserved, CommandClass::CommonPractice })
        if (read == c || write == c)
            return c;
    return CommandClass::Universal;
}

std::span<const FieldPair> Parameter::Fields() const
{
    // A pair ends the list only when its read name is empty; an empty write name on a read-only
    // pair does not end it.
    return UpToEmpty(fields, [](const FieldPair& f) { return f.read.empty(); });
}

std::span<const std::string_view> Parameter::Shown() const
{
    // Empty when the table gives no shown list for the parameter.
    return UpToEmpty(shown, [](std::string_view f) { return f.empty(); });
}

std::span<const EntryRule> Parameter::Rules() const
{
    // A rule ends the list when its request field name is empty.
    return UpToEmpty(rules, [](const EntryRule& r) { return r.field.empty(); });
}

std::span<const MonitorLabel> Parameter::Labels() const
{
    // A label ends the list only by its field; a label without an upper end is still counted.
    return UpToEmpty(labels, [](const MonitorLabel& l) { return l.field.empty(); });
}

// Matches on the write command's request field name. For alarm-current the rule is therefore found
// by "low" or "high", not by the reply names "alarm-low" and "alarm-high". Returns the first
// match, or nullptr when no rule names the field.
const EntryRule* Parameter::RuleFor(std::string_view writeField) const
{
    const auto all = Rules();
    const auto found = std::find_if(all.begin(), all.end(), [&](const EntryRule& r) { return r.field == writeField; });
    return found != all.end() ? &*found : nullptr;
}

std::span<const Parameter> Parameters()
{
    // The whole table, including the read-only entries and the status entry, which has no fields
    // and sets deviceStatus.
    return kParameters;
}

const Parameter* FindParameter(std::string_view name)
{
    // Linear search with exact name comparison; the first entry with the name wins.
    const auto* found = std::find_if(
        std::begin(kParameters), std::end(kParameters), [&](const Parameter& p) { return p.name == name; });
    return found != std::end(kParameters) ? found : nullptr;
}

std::span<const Parameter> RestoredParameters()
{
    // The run starts at the first restored entry and ends at the next entry that is not restored.
    // With this table it runs from unit to write-protect, leaving out pv, current and percent
    // before it and version and status after it.
    const auto* first
        = std::find_if(std::begin(kParameters), std::end(kParameters), [](const Parameter& p) { return p.restored; });
    // If no entry is restored, first is already the end, this search returns it as well, and the
    // span is empty.
    const auto* end = std::find_if(first, std::end(kParameters), [](const Parameter& p) { return !p.restored; });
    return std::span<const Parameter>(first, end);
}

// Linear search over any layout by exact field name; the first field with the name wins, and
// nullptr comes back when none matches.
const FieldLayout* FindFieldLayout(std::span<const FieldLayout> layout, std::string_view name)
{
    const auto found = std::find_if(layout.begin(), layout.end(), [&](const FieldLayout& f) { return f.name == name; });
    return found != layout.end() ? &*found : nullptr;
}

} // namespace lw
