#include "WriteChecks.h"

#include "Configuration.h"
#include "UnitTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {
namespace {

constexpr std::string_view kRangeOrder = "Lower range value must be below the upper range value!";

const char* OutOfRange(const EntryRule& rule)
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

const char* CheckField(const EntryRule& rule, const FieldLayout& layout, const FieldValue& value)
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
    case FieldType::U24:
    case FieldType::U32: {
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
    if (!parameter.Writable())
        return std::nullopt;
    const std::span<const FieldLayout> request = parameter.WriteLayout().request;
    for (const EntryRule& rule : parameter.Rules()) {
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
