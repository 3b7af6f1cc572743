#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lw {

// Reads one byte of hex text starting at pos: leading white space is skipped, then at most
// two hex digits are taken. Nothing when pos is past the end or no hex digit follows.
// Text ends at its first NUL, as in a C string.
std::optional<std::uint8_t> ScanHexByte(std::string_view text, std::size_t pos);

// The text up to its first NUL.
std::string_view UpToNul(std::string_view text);

} // namespace lw
