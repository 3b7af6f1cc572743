/*
 * Converts between decimal text and the four bytes of a HART float. Entry text is trimmed and
 * checked against a strict decimal grammar by IsDecimalNumber before from_chars parses it, so the
 * result never depends on the C locale; the other direction scans four hex bytes at fixed
 * positions and prints up to 15 significant digits.
 */
#include "NumberConversion.h"

#include "Format.h"
#include "HartCodec.h"
#include "HexText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lw {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when text is [+-]digits[.digits][(e|E)[+-]digits] with at least one mantissa digit.
bool IsDecimalNumber(std::string_view text)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

std::string_view TrimmedText(std::string_view text)
{
    // The cast to unsigned char keeps UTF-8 bytes from 0x80 up, negative where char is signed,
    // from being taken for blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::string HartHexToDecimalText(std::string_view text)
{
    text = UpToNul(text).substr(0, 99);
    std::uint8_t bytes[4] = {};
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = ScanHexByte(text, 3 * i).value_or(0);
    const double value = FloatFromBytesBE(bytes);
    char out[64];
    const auto result = std::to_chars(out, out + sizeof out, value, std::chars_format::general, 15);
    return std::string(out, result.ptr);
}

std::optional<float> ParseSingle(std::string_view text)
{
    text = TrimmedText(text);
    if (!IsDecimalNumber(text))
        return std::nullopt;
    const bool negative = text.front() == '-';
    // from_chars does not take a leading "+", so the sign is removed here and applied after
    // parsing.
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text beyond the range of a double, such as "1e400", fails here with result_out_of_range.
    if (parsed.ec != std::errc {} || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    const auto single = static_cast<float>(negative ? -value : value); // rounds to nearest
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

std::optional<std::string> DecimalTextToHartHex(std::string_view text)
{
    const auto value = ParseSingle(text);
    if (!value)
        return std::nullopt;
    const auto b = FloatToBytesBE(*value);
    // Each byte is widened to unsigned for the variadic format; "-2" gives "c0 00 00 00".
    return Format(
        "%2.2x %2.2x %2.2x %2.2x", unsigned { b[0] }, unsigned { b[1] }, unsigned { b[2] }, unsigned { b[3] });
}

} // namespace lw
