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

std::optional<std::uint8_t> ScanHexByte(std::string_view text, std::size_t pos)
{
    text = UpToNul(text);
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    int value = 0;
    int digits = 0;
    while (digits < 2 && pos < text.size()) {
        const int d = HexDigit(text[pos]);
        if (d < 0)
            break;
        value = value * 16 + d;
        ++digits;
        ++pos;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace lw
