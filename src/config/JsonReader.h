#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lw {

struct JsonMember;

// A JSON value as read, with the line it starts on (for messages about it).
struct JsonValue {
    struct Null { };
    using Array = std::vector<JsonValue>;
    // In document order, names unique. A struct of its own, not a pair: a pair of an incomplete
    // type may not be named inside the value's own variant.
    using Object = std::vector<JsonMember>;

    std::variant<Null, bool, double, std::string, Array, Object> value;
    int line = 1;

    bool IsNull() const { return std::holds_alternative<Null>(value); }
    const bool* Bool() const { return std::get_if<bool>(&value); }
    const double* Number() const { return std::get_if<double>(&value); }
    const std::string* String() const { return std::get_if<std::string>(&value); }
    const Array* Elements() const { return std::get_if<Array>(&value); }
    const Object* Members() const { return std::get_if<Object>(&value); }
    // An object's member by name; nullptr when this is no object or has no such member.
    const JsonValue* Member(std::string_view name) const;
};

// An object's member: its name and its value.
struct JsonMember {
    std::string first;
    JsonValue second;
};

// Why a document could not be read: the line (1 on) and the reason.
struct JsonError {
    int line = 0;
    std::string reason;
    std::string Text() const { return "line " + std::to_string(line) + ": " + reason; }
};

// Reads one JSON document (RFC 8259) strictly: nothing but blanks after it, no duplicate
// names in an object, no control characters in strings, UTF-8 text only, nesting at most 64
// deep. On an error: nothing, and *error says where and why.
std::optional<JsonValue> ReadJson(std::string_view text, JsonError* error);

} // namespace lw
