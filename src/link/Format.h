#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace lw {

// printf-style formatting into a std::string. The format must be a literal: user or
// wire text is passed as an argument ("%s"), never as the format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, std::va_list args) __attribute__((format(printf, 1, 0)));

// Formats into buf (size bytes, zero-terminated, cut to fit); returns the length written.
std::size_t FormatInto(char* buf, std::size_t size, const char* fmt, std::va_list args)
    __attribute__((format(printf, 3, 0)));

} // namespace lw
