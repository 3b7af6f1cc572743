#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The date an instrument keeps with its tag: year - 1900, month and day, one byte each. Above
// the wire a date is always in this order; DateInOrder gives the bytes an instrument keeps.
using DateBytes = std::array<std::uint8_t, 3>;

// How an instrument orders the date's bytes: the maker's instruments year - 1900, month, day;
// every other HART instrument day, month, year - 1900.
enum class DateOrder : std::uint8_t { YearMonthDay, DayMonthYear };

// The order of the maker's instruments, or of any other.
constexpr DateOrder DateOrderOf(bool makersInstrument)
{
    return makersInstrument ? DateOrder::YearMonthDay : DateOrder::DayMonthYear;
}

// The date (year - 1900, month, day) as an instrument of that order keeps it; applied to an
// instrument's bytes it gives the date back, the exchange being its own inverse.
constexpr DateBytes DateInOrder(const DateBytes& date, DateOrder order)
{
    if (order == DateOrder::YearMonthDay)
        return date;
    return { date[2], date[1], date[0] };
}

// A date as typed: three whole numbers, not yet known to fit.
struct TypedDate {
    long long year = 0;
    long long month = 0;
    long long day = 0;
};

// Characters of a date entry that are read; the rest is ignored like any trailing text.
constexpr std::size_t kDateTextLimit = 64;

// Reads "year-month-day" as scanf's "%d-%d-%d" does: white space before each number is
// skipped, a sign is allowed, each "-" must follow its number at once, and anything after the
// third number is ignored. Numbers of more than twelve digits read as 999999999999. Nothing
// when fewer than three numbers were read.
std::optional<TypedDate> ScanDate(std::string_view text);

// The date's three bytes; nothing when the year lies outside 1900..2155 or the month or the
// day outside 0..255 (an instrument may hold month or day 0, and what it holds can be
// written back).
std::optional<DateBytes> DateToBytes(const TypedDate& date);

// "yyyy-mm-dd" ("%04d-%02d-%02d") of the three bytes, 2023-10-30 for 7B 0A 1E.
std::string FormatDate(const DateBytes& bytes);

} // namespace lw
