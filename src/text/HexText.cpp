/*
 * Converts between hex text, bytes and numbers. ScanHex is the shared reader behind ScanHexByte
 * and ScanHexNumber: it cuts the text at its first NUL, skips leading white space and folds up to
 * maxDigits hex digits into one value, while BytesToHex and HexToBytes work on whole strings
 * without it.
 */
#include "HexText.h"

namespace lw {

namespace {

// The six white-space characters of the C locale, tested directly so that no locale setting
// changes the result.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The digit's value 0..15, or -1 for any other character, which ScanHex takes as the end of the
// number and HexToBytes as a refusal.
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
    text = UpToNul(text);
    // A pos at or past the end skips nothing and reads no digit, so the result is nothing.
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
    // At most two digits are read, so the value is at most 0xFF and the cast keeps it whole.
    return static_cast<std::uint8_t>(*value);
}

std::optional<unsigned long> ScanHexNumber(std::string_view text, int maxDigits)
{
    return ScanHex(text, 0, maxDigits);
}

std::string BytesToHex(std::span<const std::uint8_t> bytes, std::string_view separator)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Bytes 0A FF with ":" give "0a:ff"; an empty span gives an empty string.
        if (i > 0)
            out += separator;
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view text, std::string_view skipped)
{
    std::vector<std::uint8_t> bytes;
    // The first digit of a pair while it waits for its partner, -1 while no digit waits.
    int high = -1;
    for (const char c : text) {
        if (skipped.find(c) != std::string_view::npos)
            continue;
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // A lone last digit, as in "abc", refuses the whole text; an empty text gives an empty vector,
    // not nothing.
    if (high >= 0)
        return std::nullopt;
    return bytes;
}

} // namespace lw
