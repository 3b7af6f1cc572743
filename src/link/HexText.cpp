/*
 * Reads hex numbers from text the way a C string would be read: the text is cut at its first NUL,
 * leading white space is skipped, and digits are taken up to a limit or the first non-digit.
 */
#include "HexText.h"

namespace lw {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view UpToNul(std::string_view text)
{
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

namespace {

std::optional<unsigned long> ScanHex(std::string_view text, std::size_t pos, int maxDigits)
{
    // Cutting at the NUL first means a pos at or past it finds nothing to read.
    text = UpToNul(text);
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    unsigned long value = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size()) {
        const int d = HexDigit(text[pos]);
        if (d < 0)
            break;
        value = value * 16 + static_cast<unsigned long>(d);
        ++digits;
        ++pos;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint8_t> ScanHexByte(std::string_view text, std::size_t pos)
{
    const auto value = ScanHex(text, pos, 2);
    if (!value)
        return std::nullopt;
    // Two digits give at most 0xFF, so the cast never loses bits.
    return static_cast<std::uint8_t>(*value);
}

std::optional<unsigned long> ScanHexNumber(std::string_view text, int maxDigits)
{
    return ScanHex(text, 0, maxDigits);
}

} // namespace lw
