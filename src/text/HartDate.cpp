/*
 * Parses dates typed as year-month-day and converts them to and from HART's three date bytes,
 * whose first byte counts years from 1900. Parsing acts like three %d conversions joined by single
 * hyphens. Digit runs are clamped, so long inputs cannot overflow.
 */
#include "HartDate.h"

#include "Format.h"

namespace lw {

namespace {

constexpr long long kLargest = 999'999'999'999;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" at pos: white space, a sign, at least one digit.
std::optional<long long> ScanNumber(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t first = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Clamping after each digit keeps value * 10 far below the limit of long long.
        value = value * 10 + (text[pos++] - '0');
        if (value > kLargest)
            value = kLargest;
    }
    if (pos == first)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<TypedDate> ScanDate(std::string_view text)
{
    // Text past kDateTextLimit is ignored.
    text = text.substr(0, kDateTextLimit);
    long long numbers[3] = {};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // White space may come before each number but not before a hyphen, so "5 -6-7" fails.
            if (pos >= text.size() || text[pos] != '-')
                return std::nullopt;
            ++pos;
        }
        const auto number = ScanNumber(text, pos);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    // Text after the third number is accepted and ignored; ranges are checked later, by
    // DateToBytes.
    return TypedDate { numbers[0], numbers[1], numbers[2] };
}

std::optional<DateBytes> DateToBytes(const TypedDate& date)
{
    auto fits = [](long long value, long long low, long long high) { return value >= low && value <= high; };
    // Years 1900 to 2155 fit one byte; month and day are only bounded to a byte, so 0 passes.
    if (!fits(date.year, 1900, 1900 + 255) || !fits(date.month, 0, 255) || !fits(date.day, 0, 255))
        return std::nullopt;
    return DateBytes { static_cast<std::uint8_t>(date.year - 1900), static_cast<std::uint8_t>(date.month),
        static_cast<std::uint8_t>(date.day) };
}

std::string FormatDate(const DateBytes& bytes)
{
    // A first byte of 124 prints as year 2024.
    return Format("%04d-%02d-%02d", bytes[0] + 1900, int { bytes[1] }, int { bytes[2] });
}

} // namespace lw
