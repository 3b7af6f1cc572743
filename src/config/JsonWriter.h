#pragma once

#include <string>
#include <string_view>

namespace lw {

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view text);
// A JSON number of a float; null for a value JSON cannot hold.
std::string JsonNumber(double value);

} // namespace lw
