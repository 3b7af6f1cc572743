/*
 * Converts between named field values and the bytes of a command's data, following a list of
 * FieldLayout entries. EncodeFields walks the layout writing each value: numbers most significant
 * byte first, floats in either byte order, packed or one-byte text, and dates reordered for the
 * instrument. DecodeFields walks it the other way, reading each field the data hold whole.
 * FormatFieldValue and DescribeFields turn values back into text. Fields is an ordered list of
 * name and value pairs searched in turn; names are kept as string_views, so the strings they view
 * must outlive the list.
 */
#include "CommandFields.h"

#include "Format.h"
#include "HartCodec.h"
#include "PackedAscii.h"
#include "UnitTables.h"
#include "Utf8.h"

#include <algorithm>

namespace lw {
namespace {

// Callers pass only byte values, so two UTF-8 bytes are enough: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The message is stored only when the caller asked for one, and it is also returned; the callers
// here ignore the return.
std::string Fail(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = text;
    return text;
}

// Only blanks are removed, the padding Latin1 fields carry; tabs and other characters stay.
std::string TrimEnd(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

// Setting a name already present replaces its value in place, so each name appears once, at the
// position where it was first set.
void Fields::Set(std::string_view name, FieldValue value)
{
    for (auto& [n, v] : values_)
        if (n == name) {
            v = std::move(value);
            return;
        }
    values_.emplace_back(name, std::move(value));
}

const FieldValue* Fields::Find(std::string_view name) const
{
    for (const auto& [n, v] : values_)
        if (n == name)
            return &v;
    return nullptr;
}

// For a layout of U8, Float and an optional U16, the sum is 5 bytes without the optional field and
// 7 with it. Fixed fields count their bytes like any other.
std::size_t LayoutBytes(std::span<const FieldLayout> layout, bool withOptional)
{
    std::size_t total = 0;
    for (const FieldLayout& f : layout)
        if (withOptional || !f.optional)
            total += f.bytes;
    return total;
}

std::optional<std::vector<std::uint8_t>> EncodeFields(
    std::span<const FieldLayout> layout, const Fields& values, std::string* error, DateOrder dates)
{
    std::vector<std::uint8_t> out;
    for (const FieldLayout& f : layout) {
        // A Fixed field needs no value: its stored bytes are written as they are.
        if (f.type == FieldType::Fixed) {
            out.insert(out.end(), f.fixed.begin(), f.fixed.end());
            continue;
        }
        const FieldValue* value = values.Find(f.name);
        // An optional field left without a value ends the request: it and the fields after
        // it are left out, as an instrument of an older revision expects.
        if (value == nullptr && f.optional)
            break;
        if (value == nullptr) {
            Fail(error, Format("%.*s: no value", static_cast<int>(f.name.size()), f.name.data()));
            return std::nullopt;
        }
        // Shared by every case below; its std::nullopt becomes the function's empty result.
        const auto wrongKind = [&] {
            Fail(error, Format("%.*s: wrong kind of value", static_cast<int>(f.name.size()), f.name.data()));
            return std::nullopt;
        };
        switch (f.type) {
        case FieldType::U8:
        case FieldType::U16:
        case FieldType::U24:
        case FieldType::U32:
        case FieldType::PressureUnit:
        case FieldType::OutUnit: {
            const auto* number = std::get_if<std::uint32_t>(value);
            if (number == nullptr)
                return wrongKind();
            // A 4-byte field takes any uint32, and shifting by 32 would be undefined, so it is not
            // checked. For a U16, 70000 >> 16 is 1, so it is refused.
            if (f.bytes < 4 && *number >> (8 * f.bytes) != 0) {
                Fail(error,
                    Format("%.*s: %u does not fit %u bytes", static_cast<int>(f.name.size()), f.name.data(), *number,
                        static_cast<unsigned>(f.bytes)));
                return std::nullopt;
            }
            // Most significant byte first: 0x1234 in a U16 is written with shift 8 and then shift
            // 0, giving 0x12 0x34.
            for (int shift = 8 * (f.bytes - 1); shift >= 0; shift -= 8)
                out.push_back(static_cast<std::uint8_t>(*number >> shift));
            break;
        }
        case FieldType::Float:
        case FieldType::FloatLE: {
            const auto* number = std::get_if<float>(value);
            if (number == nullptr)
                return wrongKind();
            // FloatToBytesBE gives big-endian bytes; FloatLE writes the same four bytes reversed.
            const auto bytes = FloatToBytesBE(*number);
            if (f.type == FieldType::Float)
                out.insert(out.end(), bytes.begin(), bytes.end());
            else
                out.insert(out.end(), bytes.rbegin(), bytes.rend());
            break;
        }
        case FieldType::Packed: {
            const auto* text = std::get_if<std::string>(value);
            if (text == nullptr)
                return wrongKind();
            // TextChars gives the characters the bytes hold: 6 bytes hold 8 packed characters. An
            // empty result from PackText is reported as a character the field cannot hold.
            const auto packed = PackText(*text, TextChars(f));
            if (!packed) {
                Fail(error, Format("%.*s: a character it cannot hold", static_cast<int>(f.name.size()), f.name.data()));
                return std::nullopt;
            }
            out.insert(out.end(), packed->begin(), packed->end());
            break;
        }
        case FieldType::Latin1: {
            const auto* text = std::get_if<std::string>(value);
            if (text == nullptr)
                return wrongKind();
            // The value is UTF-8. Text that does not decode is refused like a character out of
            // range.
            const auto points = DecodeUtf8(*text);
            // Characters beyond the field width are dropped without error, and only the kept ones
            // are checked against 0xFF. "Müller" in 4 bytes is written as 0x4D 0xFC 0x6C 0x6C.
            const std::size_t count = points ? std::min<std::size_t>(points->size(), f.bytes) : 0;
            if (!points
                || std::any_of(points->begin(), points->begin() + static_cast<std::ptrdiff_t>(count),
                    [](char32_t c) { return c > 0xFF; })) {
                Fail(error, Format("%.*s: a character it cannot hold", static_cast<int>(f.name.size()), f.name.data()));
                return std::nullopt;
            }
            // Shorter texts are padded with blanks up to the field width.
            for (std::size_t i = 0; i < f.bytes; ++i)
                out.push_back(i < count ? static_cast<std::uint8_t>((*points)[i]) : std::uint8_t { ' ' });
            break;
        }
        case FieldType::Date: {
            const auto* date = std::get_if<DateBytes>(value);
            if (date == nullptr)
                return wrongKind();
            const DateBytes kept = DateInOrder(*date, dates);
            out.insert(out.end(), kept.begin(), kept.end());
            break;
        }
        // Already handled before the switch; it is listed so that the switch names every
        // enumerator.
        case FieldType::Fixed:
            break;
        }
    }
    return out;
}

Fields DecodeFields(std::span<const FieldLayout> layout, std::span<const std::uint8_t> data, DateOrder dates)
{
    Fields fields;
    std::size_t at = 0;
    for (const FieldLayout& f : layout) {
        // The first field the data end in stops decoding. With 3 bytes against two U16 fields,
        // only the first is decoded.
        if (at + f.bytes > data.size())
            break;
        const auto bytes = data.subspan(at, f.bytes);
        at += f.bytes;
        switch (f.type) {
        case FieldType::U8:
        case FieldType::U16:
        case FieldType::U24:
        case FieldType::U32:
        case FieldType::PressureUnit:
        case FieldType::OutUnit: {
            std::uint32_t number = 0;
            // Most significant byte first: 0x12 0x34 gives 0x1234.
            for (const auto b : bytes)
                number = (number << 8) | b;
            fields.Set(f.name, number);
            break;
        }
        case FieldType::Float:
            fields.Set(f.name, FloatFromBytesBE(bytes.data()));
            break;
        case FieldType::FloatLE:
            fields.Set(f.name, FloatFromBytesLE(bytes.data()));
            break;
        case FieldType::Packed:
            fields.Set(f.name, UnpackAscii(bytes));
            break;
        case FieldType::Latin1: {
            // Up to a zero byte, if one ends the text early.
            std::string text;
            for (const auto b : bytes) {
                if (b == 0)
                    break;
                // Bytes 1 to 255 become UTF-8 characters. Trailing blanks are kept here; only
                // FormatFieldValue trims them.
                AppendUtf8(text, b);
            }
            fields.Set(f.name, std::move(text));
            break;
        }
        case FieldType::Date:
            // DateInOrder maps the instrument's byte order to the value's year, month, day order,
            // the reverse of EncodeFields.
            fields.Set(f.name, DateInOrder(DateBytes { bytes[0], bytes[1], bytes[2] }, dates));
            break;
        case FieldType::Fixed:
            break;
        }
    }
    return fields;
}

std::string FormatFieldValue(const FieldLayout& field, const FieldValue& value)
{
    if (const auto* number = std::get_if<std::uint32_t>(&value)) {
        if (field.type == FieldType::PressureUnit || field.type == FieldType::OutUnit) {
            const std::span<const UnitEntry> table = field.type == FieldType::PressureUnit
                ? std::span<const UnitEntry>(kPressureUnits)
                : std::span<const UnitEntry>(kOutUnits);
            // Leading blanks of the table's name are removed, so a padded name such as " kPa"
            // shows as "kPa".
            if (const auto row = FindUnitRow(table, static_cast<std::uint8_t>(*number))) {
                std::string name(table[*row].name);
                name.erase(0, name.find_first_not_of(' '));
                return name;
            }
            // Any other unit of HART's table (an instrument that measures no pressure).
            if (const std::string_view name = *number <= 0xFF ? UnitText(static_cast<std::uint8_t>(*number)) : "";
                !name.empty())
                return std::string(name);
            return Format("unit %u", *number);
        }
        return Format("%u", *number);
    }
    if (const auto* number = std::get_if<float>(&value))
        return Format("%g", static_cast<double>(*number));
    if (const auto* text = std::get_if<std::string>(&value))
        return TrimEnd(*text);
    // A value that is no number, float or text is a date.
    return FormatDate(std::get<DateBytes>(value));
}

std::string DescribeFields(std::span<const FieldLayout> layout, const Fields& fields)
{
    std::string out;
    for (const FieldLayout& f : layout) {
        const FieldValue* v = fields.Find(f.name);
        // Fields without a value or without a name are skipped. Values a=1 and b=2 give "a=1 b=2".
        if (v == nullptr || f.name.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += f.name;
        out += '=';
        out += FormatFieldValue(f, *v);
    }
    return out;
}

} // namespace lw
