/*
 * Builds std::string results from C formatting. strftime gives the current time, and vsnprintf
 * gives printf-style text after a first pass measures it. A bounded variant writes into a caller's
 * buffer, and CsvField quotes a field for CSV.
 */
#include "Format.h"

#include <cstdio>
#include <ctime>

namespace lw {

std::string NowText(const char* strftimeFormat, TimeZone zone)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    if (zone == TimeZone::Utc)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    // strftime returns 0 when the text and its terminator need more than 64 bytes, which gives an
    // empty string.
    char text[64];
    // The format comes from this program's own literals, never from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t length = std::strftime(text, sizeof text, strftimeFormat, &parts);
#pragma GCC diagnostic pop
    return std::string(text, length);
}

std::string FormatV(const char* fmt, std::va_list args)
{
    std::va_list copy;
    // The measuring pass uses up a copy, because one va_list cannot be walked twice.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // Both an empty result and a formatting error give an empty string.
    if (needed <= 0)
        return {};
    // One extra byte holds vsnprintf's terminator, which the resize then drops.
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

std::string Format(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

std::size_t FormatInto(char* buf, std::size_t size, const char* fmt, std::va_list args)
{
    if (size == 0)
        return 0;
    const int n = std::vsnprintf(buf, size, fmt, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // Cut output reports size - 1: 10 characters into 8 bytes returns 7.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    return quoted + '"';
}

} // namespace lw
