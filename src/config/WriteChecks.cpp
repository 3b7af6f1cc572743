#include "WriteChecks.h"

#include "Configuration.h"
#include "UnitTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {
namespace {

constexpr std::uint32_t kAlarmCodes[] = { 0x00, 0x01, 0xEF }; // high, low, keep

// One request field of a parameter and how the window refuses it. Numbers (floats and codes)
// lie in [min, max], floats compared in single precision; a code list, where given, holds the
// only codes allowed. Texts fit their field's characters; units are codes of their table.
struct Rule {
    std::string_view parameter;
    std::string_view field;
    const char* invalid; // not a finite number, a code not in the list, a character the field cannot hold
    const char* outOfRange = nullptr; // beyond [min, max], or a text longer than its field; nullptr: `invalid`
    double min = std::numeric_limits<float>::lowest();
    double max = std::numeric_limits<float>::max();
    std::span<const std::uint32_t> codes {};
};

// The window's limits and words; output currents in mA.
constexpr Rule kRules[] = {
    { "unit", "unit", "Invalid unit, please check!" },
    { "range", "unit", "Unknown range unit!" },
    { "range", "upper", "Invalid upper range value!" },
    { "range", "lower", "Invalid lower range value!" },
    { "transfer-function", "transfer-function", "Invalid transfer function code!", nullptr, 0, 1 },
    { "damping", "damping", "Invalid damping value!" },
    { "cutoff", "cutoff", "Set low cutoff% failed!" },
    { "tag", "tag", "Please check for invalid characters of Tag!", "Tag too long: at most 8 characters!" },
    { "descriptor", "descriptor", "Please check for invalid characters of Descriptor!",
        "Descriptor too long: at most 16 characters!" },
    { "message", "message", "Please check for invalid characters of Message!",
        "Message too long: at most 32 characters!" },
    { "assembly", "assembly", "Invalid assembly!", "Assembly out of range: 0~16777215!", 0, 16777215 },
    { "long-tag", "long-tag", "Long tag character not allowed!", "Long tag too long: at most 32 characters!" },
    { "alarm-direction", "alarm-direction", "Invalid alarm code!", nullptr, 0, 255, kAlarmCodes },
    { "alarm-current", "low", "Low alarm current incorrect!", "Low alarm current out of range!", 3.5, 8.0 },
    { "alarm-current", "high", "High alarm current incorrect!", "High alarm current out of range!", 16.0, 22.0 },
    { "saturation-current", "low", "低点饱和电流不正确!", "低点饱和电流超范围!", 3.6, 8.0 },
    { "saturation-current", "high", "高点饱和电流不正确!", "高点饱和电流超范围!", 16.0, 22.0 },
    { "display", "display", "Invalid display code!", nullptr, 0, 3 },
    { "out", "out-unit", "Unknown OUT unit!" },
    { "out", "out-lower", "Invalid OUT LRV!" },
    { "out", "out-upper", "Invalid OUT URV!" },
    { "polling-address", "address", "Invalid polling address!", "Enter Addr: H5:0~15; H7:0~63.", 0, 63 },
    { "burst-command", "burst-command", "Invalid burst command!", nullptr, 1, 3 },
    { "burst-mode", "burst-mode", "Invalid burst mode!", nullptr, 0, 1 },
    { "write-protect", "write-protect", "Invalid protect code!", nullptr, 0, 1 },
};

constexpr std::string_view kRangeOrder = "Lower range value must be below the upper range value!";

const char* OutOfRange(const Rule& rule)
{
    return rule.outOfRange != nullptr ? rule.outOfRange : rule.invalid;
}

// The characters of UTF-8 text without the blanks that end it (a field is padded with them
// anyway); a byte that is not UTF-8 counts as one.
std::size_t CharactersBeforeTrailingBlanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

const char* CheckField(const Rule& rule, const FieldLayout& layout, const FieldValue& value)
{
    switch (layout.type) {
    case FieldType::Float:
    case FieldType::FloatLE: {
        const auto* number = std::get_if<float>(&value);
        if (number == nullptr || !std::isfinite(*number))
            return rule.invalid;
        if (*number < static_cast<float>(rule.min) || *number > static_cast<float>(rule.max))
            return OutOfRange(rule);
        return nullptr;
    }
    case FieldType::U8:
    case FieldType::U16:
    case FieldType::U24: {
        const auto* number = std::get_if<std::uint32_t>(&value);
        if (number == nullptr)
            return rule.invalid;
        if (!rule.codes.empty())
            return std::find(rule.codes.begin(), rule.codes.end(), *number) == rule.codes.end() ? rule.invalid
                                                                                                : nullptr;
        if (*number < rule.min || *number > rule.max)
            return OutOfRange(rule);
        return nullptr;
    }
    case FieldType::PressureUnit:
    case FieldType::OutUnit: {
        const auto* code = std::get_if<std::uint32_t>(&value);
        const std::span<const UnitEntry> table = layout.type == FieldType::PressureUnit
            ? std::span<const UnitEntry>(kPressureUnits)
            : std::span<const UnitEntry>(kOutUnits);
        if (code == nullptr || *code > 0xFF || !FindUnitRow(table, static_cast<std::uint8_t>(*code)))
            return rule.invalid;
        return nullptr;
    }
    case FieldType::Packed:
    case FieldType::Latin1: {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr)
            return rule.invalid;
        Fields one;
        one.Set(layout.name, *text);
        if (!EncodeFields(std::span(&layout, 1), one))
            return rule.invalid;
        if (CharactersBeforeTrailingBlanks(*text) > TextChars(layout))
            return OutOfRange(rule);
        return nullptr;
    }
    case FieldType::Date: // every three bytes are a date the field holds
    case FieldType::Fixed:
        return nullptr;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> CheckWriteValue(const ConfigParameter& parameter, const Fields& values)
{
    const std::span<const FieldLayout> request = parameter.WriteLayout().request;
    for (const Rule& rule : kRules) {
        if (rule.parameter != parameter.name)
            continue;
        const FieldLayout* layout = FindFieldLayout(request, rule.field);
        const FieldValue* value = values.Find(rule.field);
        if (layout == nullptr || value == nullptr)
            continue;
        if (const char* refusal = CheckField(rule, *layout, *value))
            return std::string(refusal);
    }
    if (parameter.name == "range") {
        const auto lower = values.Float("lower");
        const auto upper = values.Float("upper");
        if (lower && upper && !(*lower < *upper))
            return std::string(kRangeOrder);
    }
    return std::nullopt;
}

std::vector<std::string> CheckRestoreValues(const std::vector<RestoreStep>& plan)
{
    std::vector<std::string> refusals;
    for (const RestoreStep& step : plan) {
        // What the step sends, read back into values as the instrument will read them.
        const Fields sent = step.command->ReadRequest(step.data);
        for (const ConfigParameter* parameter : step.parameters)
            if (const auto refusal = CheckWriteValue(*parameter, sent))
                refusals.push_back(std::string(parameter->name) + ": " + *refusal);
    }
    return refusals;
}

} // namespace lw
