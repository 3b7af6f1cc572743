/*
 * Judges values before they are written to the instrument. CheckWriteValue walks a parameter's
 * entry rules, finds each rule's field in the write request layout and among the given values, and
 * lets CheckField decide. It returns the first refusal, with LimitInWords' explanation added when
 * there is one, and the range parameter also needs its lower value strictly below its upper one.
 * StoredAs reports Packed text that will be kept in upper case, and CheckRestoreValues runs
 * CheckWriteValue on what each restore step would send.
 */
#include "WriteChecks.h"

#include "Configuration.h"
#include "Format.h"
#include "UnitTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {
namespace {

// Refusal for a range whose lower value is not strictly below its upper one; equal values are
// refused too.
constexpr std::string_view kRangeOrder = "Lower range value must be below the upper range value!";

const char* OutOfRange(const EntryRule& rule)
{
    // A rule without its own out-of-range words falls back to its general refusal.
    return rule.outOfRange != nullptr ? rule.outOfRange : rule.invalid;
}

// The characters of UTF-8 text without the blanks that end it (a field is padded with them
// anyway); a byte that is not UTF-8 counts as one.
std::size_t CharactersBeforeTrailingBlanks(std::string_view text)
{
    // After trailing spaces go, each byte that is not a UTF-8 continuation byte (10xxxxxx) counts;
    // "é  " counts 1, since é is two bytes of which one is a lead byte.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Returns the refusal words for a value that breaks the rule, or nullptr when it passes; a value
// held in the wrong variant type is refused as invalid.
const char* CheckField(const EntryRule& rule, const FieldLayout& layout, const FieldValue& value)
{
    switch (layout.type) {
    case FieldType::Float:
    case FieldType::FloatLE: {
        const auto* number = std::get_if<float>(&value);
        if (number == nullptr || !std::isfinite(*number))
            return rule.invalid;
        // The limits are compared as floats, so a typed 3.6, held as 3.5999999f, still meets a
        // limit of 3.6.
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
        // When the rule lists codes, membership alone decides and min and max are not consulted; a
        // code that is not listed is invalid, not out of range.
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
        // A code above 0xFF cannot be a unit byte, so it is refused before the cast to a byte for
        // the table lookup.
        if (code == nullptr || *code > 0xFF || !FindUnitRow(table, static_cast<std::uint8_t>(*code)))
            return rule.invalid;
        return nullptr;
    }
    case FieldType::Packed:
    case FieldType::Latin1: {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr)
            return rule.invalid;
        // The text is tried in a one-field encoding of its own layout; if EncodeFields refuses it,
        // the value is invalid before its length is judged.
        Fields one;
        one.Set(layout.name, *text);
        if (!EncodeFields(std::span(&layout, 1), one))
            return rule.invalid;
        // Length is judged in characters, not bytes, and trailing blanks do not count, so a text
        // padded to its field's width is not refused.
        if (CharactersBeforeTrailingBlanks(*text) > TextChars(layout))
            return OutOfRange(rule);
        return nullptr;
    }
    case FieldType::Date: // every three bytes are a date the field holds
    case FieldType::Fixed:
        return nullptr;
    }
    // Reached only for a type value outside the listed cases, which passes.
    return nullptr;
}

// What a field takes, in words, for a refusal whose own words do not say it: "limits: 3.5 to 8
// mA", "allowed: 0, 1, 239". Empty when the words already hold a number (the window's
// "Assembly out of range: 0~16777215!") or there is nothing to add.
std::string LimitInWords(
    const ConfigParameter& parameter, const EntryRule& rule, const FieldLayout& layout, std::string_view words)
{
    // Any digit in the refusal words is taken as a limit already stated.
    if (std::any_of(words.begin(), words.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    switch (layout.type) {
    case FieldType::Float:
    case FieldType::FloatLE:
    case FieldType::U8:
    case FieldType::U16:
    case FieldType::U24:
    case FieldType::U32: {
        if (!rule.codes.empty()) {
            std::string list;
            for (const std::uint32_t code : rule.codes)
                list += (list.empty() ? "" : ", ") + std::to_string(code);
            return "allowed: " + list;
        }
        // Rule bounds that span the whole float range state no limit worth writing.
        if (rule.min <= std::numeric_limits<float>::lowest() && rule.max >= std::numeric_limits<float>::max())
            return {};
        const std::string unit = parameter.unit.empty() ? std::string() : " " + std::string(parameter.unit);
        // %g drops trailing zeros: min 3.5 and max 8 with unit mA give "limits: 3.5 to 8 mA".
        return Format("limits: %g to %g", rule.min, rule.max) + unit;
    }
    case FieldType::Packed:
        // The %% in the format becomes a single % in the result.
        return Format("at most %zu characters, each one of A to Z, 0 to 9, space and "
                      "!\"#$%%&'()*+,-./:;<=>?@[\\]^_",
            TextChars(layout));
    case FieldType::Latin1:
        return Format("at most %zu characters, each a Latin-1 character", TextChars(layout));
    case FieldType::PressureUnit:
    case FieldType::OutUnit:
    case FieldType::Date:
    case FieldType::Fixed:
        break;
    }
    return {};
}

} // namespace

std::optional<std::string> CheckWriteValue(const ConfigParameter& parameter, const Fields& values)
{
    // A parameter that cannot be written has nothing to refuse.
    if (!parameter.Writable())
        return std::nullopt;
    const std::span<const FieldLayout> request = parameter.WriteLayout().request;
    for (const EntryRule& rule : parameter.Rules()) {
        const FieldLayout* layout = FindFieldLayout(request, rule.field);
        const FieldValue* value = values.Find(rule.field);
        // A rule is skipped when its field is not in the request layout or no value for it is
        // given.
        if (layout == nullptr || value == nullptr)
            continue;
        // Rules are tried in order, and the first refusal is the only one returned.
        if (const char* refusal = CheckField(rule, *layout, *value)) {
            const std::string limit = LimitInWords(parameter, rule, *layout, refusal);
            return std::string(refusal) + (limit.empty() ? "" : " (" + limit + ")");
        }
    }
    if (parameter.name == "range") {
        const auto lower = values.Float("lower");
        const auto upper = values.Float("upper");
        // Checked only after every field has passed, and only when both values are given.
        if (lower && upper && !(*lower < *upper))
            return std::string(kRangeOrder);
    }
    return std::nullopt;
}

std::optional<std::string> StoredAs(const ConfigParameter& parameter, const Fields& values)
{
    if (!parameter.Writable())
        return std::nullopt;
    // Reports only the first Packed text field that holds a lower-case ASCII letter.
    for (const FieldLayout& layout : parameter.WriteLayout().request) {
        const FieldValue* value = values.Find(layout.name);
        const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
        if (layout.type != FieldType::Packed || text == nullptr
            || std::none_of(text->begin(), text->end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        std::string upper = *text;
        // Only a to z change, so the message shows exactly the folding to upper case.
        std::transform(upper.begin(), upper.end(), upper.begin(),
            [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return std::string(parameter.name) + ": the instrument keeps upper case only: \"" + *text
            + "\" is written as \"" + upper + "\"";
    }
    return std::nullopt;
}

std::vector<std::string> CheckRestoreValues(const std::vector<RestoreStep>& plan)
{
    std::vector<std::string> refusals;
    for (const RestoreStep& step : plan) {
        // What the step sends, read back into values as the instrument will read them.
        const Fields sent = step.command->ReadRequest(step.data);
        // Every parameter a step covers is judged on the same decoded fields, and refusals are
        // collected across all steps instead of stopping at the first.
        for (const ConfigParameter* parameter : step.parameters)
            if (const auto refusal = CheckWriteValue(*parameter, sent))
                refusals.push_back(std::string(parameter->name) + ": " + *refusal);
    }
    return refusals;
}

} // namespace lw
