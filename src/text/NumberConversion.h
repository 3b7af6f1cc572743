#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw {

// HART float written as hex text with one separator between bytes ("c0 01 02 03") to
// decimal text with up to 15 significant digits ("-2.01574778556824"). Bytes are read at
// characters 0, 3, 6 and 9 of the first 99 characters; a byte that does not scan reads as 0.
std::string HartHexToDecimalText(std::string_view text);

// The text without the blanks and control characters (codes up to the space) at either end.
std::string_view TrimmedText(std::string_view text);

// Decimal text, blanks around it allowed, to the nearest single-precision float: sign,
// decimals and an exponent with the decimal point whatever the C locale. Nothing for text
// that is not a number and for values that do not fit a finite float ("nan", "inf", 1e39).
std::optional<float> ParseSingle(std::string_view text);

// Decimal text to the HART float's bytes as "xx xx xx xx" ("10" gives "41 20 00 00").
// Accepts blanks around, a sign, decimals and an exponent; nothing for text that is not a
// number or does not fit a single-precision float. Independent of the C locale.
std::optional<std::string> DecimalTextToHartHex(std::string_view text);

} // namespace lw
