#pragma once

#include "HartDate.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lw {

// How one field travels in a command's data.
enum class FieldType : std::uint8_t {
    U8, // one byte, unsigned
    U16, // two bytes, most significant first
    U24, // three bytes, most significant first
    U32, // four bytes, most significant first
    Float, // HART float, most significant byte first
    FloatLE, // the same four bytes, least significant first
    PressureUnit, // one byte: a code of the pressure-unit table
    OutUnit, // one byte: a code of the OUT-unit table
    Packed, // Packed ASCII text, four characters in three bytes
    Latin1, // text of one byte per character, blanks after the end
    Date, // year - 1900, month, day as a value; on the wire in the instrument's DateOrder
    Fixed, // bytes the request always carries (an access key, a selector); no value
};

// A field of a command's request or reply data, in the order the data carry them.
struct FieldLayout {
    std::string_view name;
    FieldType type;
    std::uint8_t bytes; // on the wire
    std::span<const std::uint8_t> fixed {}; // Fixed: the bytes
    // Only newer instruments send it: a reply without it is complete. In a request, leaving it
    // without a value leaves it and every field after it out.
    bool optional = false;
};

// A field's value: whole numbers and unit codes as unsigned, floats, texts, dates.
using FieldValue = std::variant<std::uint32_t, float, std::string, DateBytes>;

// Named values in data order. A field a reply does not carry is not in the list.
class Fields {
public:
    Fields() = default;
    Fields(std::initializer_list<std::pair<std::string_view, FieldValue>> values)
        : values_(values)
    {
    }

    void Set(std::string_view name, FieldValue value);
    const FieldValue* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    template <class T> std::optional<T> Get(std::string_view name) const
    {
        const FieldValue* v = Find(name);
        if (v == nullptr || !std::holds_alternative<T>(*v))
            return std::nullopt;
        return std::get<T>(*v);
    }
    std::optional<std::uint32_t> Uint(std::string_view name) const { return Get<std::uint32_t>(name); }
    std::optional<float> Float(std::string_view name) const { return Get<float>(name); }
    std::optional<std::string> Text(std::string_view name) const { return Get<std::string>(name); }
    std::optional<DateBytes> Date(std::string_view name) const { return Get<DateBytes>(name); }

    const std::vector<std::pair<std::string_view, FieldValue>>& Values() const { return values_; }
    std::size_t Size() const { return values_.size(); }

private:
    std::vector<std::pair<std::string_view, FieldValue>> values_;
};

// The characters a text field holds.
constexpr std::size_t TextChars(const FieldLayout& field)
{
    return field.type == FieldType::Packed ? field.bytes / 3u * 4u : field.bytes;
}

// The layout's values as bytes, up to the first optional field without a value; on a missing value, a value of the
// wrong kind, a number too large for its bytes or a text with a character the field cannot hold: nothing, and *error
// says which field and why.
// Dates go out in `dates`, the order of the instrument addressed.
std::optional<std::vector<std::uint8_t>> EncodeFields(std::span<const FieldLayout> layout, const Fields& values,
    std::string* error = nullptr, DateOrder dates = DateOrder::YearMonthDay);

// The fields that data carry whole, in order; decoding stops at the first field the data end
// in, so a short reply yields its first fields only. Fixed fields are skipped over. Dates are
// read in `dates`, the order of the instrument that sent them.
Fields DecodeFields(
    std::span<const FieldLayout> layout, std::span<const std::uint8_t> data, DateOrder dates = DateOrder::YearMonthDay);

// The number of bytes the layout needs, optional fields left out or counted.
std::size_t LayoutBytes(std::span<const FieldLayout> layout, bool withOptional = false);

// A value as a person reads it: units by name ("kPa"), floats "%g", texts without trailing
// blanks, dates "yyyy-mm-dd".
std::string FormatFieldValue(const FieldLayout& field, const FieldValue& value);

// "name=value" for each named field the list holds, in layout order, blank-separated.
std::string DescribeFields(std::span<const FieldLayout> layout, const Fields& fields);

} // namespace lw
