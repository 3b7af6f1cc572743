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

// Reads a number of at most maxDigits hex digits from the start of text, after leading white
// space; reading stops at the first character that is not a hex digit. Nothing when no hex
// digit comes first ("12345" with 4 digits gives 0x1234, "-1" and "x1" give nothing).
std::optional<unsigned long> ScanHexNumber(std::string_view text, int maxDigits);

// The text up to its first NUL.
std::string_view UpToNul(std::string_view text);

} // namespace lw
