#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// Reads one byte of hex text starting at pos: leading white space is skipped, then at most
// two hex digits are taken. Nothing when pos is past the end or no hex digit follows.
// Text ends at its first NUL, as in a C string.
std::optional<std::uint8_t> ScanHexByte(std::string_view text, std::size_t pos);

// Reads a number of at most maxDigits hex digits from the start of text, after leading white
// space; reading stops at the first character that is not a hex digit. Nothing when no hex
// digit comes first ("12345" with 4 digits gives 0x1234, "-1" and "x1" give nothing).
std::optional<unsigned long> ScanHexNumber(std::string_view text, int maxDigits);

// Bytes as two lower-case hex digits each, with separator between bytes.
std::string BytesToHex(std::span<const std::uint8_t> bytes, std::string_view separator = {});

// Bytes written as pairs of hex digits; characters listed in skipped may stand anywhere
// between digits and are passed over. Nothing for any other character or an odd digit count.
std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view text, std::string_view skipped = {});

// The text up to its first NUL.
std::string_view UpToNul(std::string_view text);

} // namespace lw
