#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Lets the compiler check a printf-style format against its arguments where it knows how
// (GCC, Clang); fmtIndex and firstArg count from 1, and `this` counts in member functions.
// mingw's C library formats as C99 does (%zu, %lld) when __USE_MINGW_ANSI_STDIO is on, which
// its C++ library turns on: the check is the GNU one there, not Microsoft's.
#if defined(__MINGW32__)
#define LW_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#elif defined(__GNUC__) || defined(__clang__)
#define LW_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define LW_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

namespace lw {

// printf-style formatting into a std::string. The format must be a literal: user or
// wire text is passed as an argument ("%s"), never as the format.
std::string Format(const char* fmt, ...) LW_PRINTF_FORMAT(1, 2);
std::string FormatV(const char* fmt, std::va_list args) LW_PRINTF_FORMAT(1, 0);

// Formats into buf (size bytes, zero-terminated, cut to fit); returns the length written.
std::size_t FormatInto(char* buf, std::size_t size, const char* fmt, std::va_list args) LW_PRINTF_FORMAT(3, 0);

enum class TimeZone { Local, Utc };
// The time now in strftime's format, on the local clock or in UTC.
std::string NowText(const char* strftimeFormat, TimeZone zone);

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

} // namespace lw
