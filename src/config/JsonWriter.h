#pragma once

#include <string>
#include <string_view>

namespace lw {

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view text);
// A JSON number in the fewest digits that read back as the same value (3.6f as 3.6, not
// 3.5999999); null for a value JSON cannot hold. The float overload reads back as a float.
std::string JsonNumber(double value);
std::string JsonNumber(float value);

} // namespace lw
