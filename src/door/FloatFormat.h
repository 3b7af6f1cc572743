#pragma once

#include <string>

namespace lw {

// A printf format for one float, checked when the program is compiled: any literal text and a
// single %e, %f or %g conversion with flags, width and precision ("%+.4e", "%.3f"). Lets a
// table of display fields carry its formats as the literals they are.
class FloatFormat {
public:
    consteval FloatFormat(const char* text)
        : text_(text)
    {
        if (!IsFloatFormat(text))
            throw "not a format for one float";
    }

    std::string operator()(double value) const;

private:
    static constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static constexpr bool IsFloatFormat(const char* p)
    {
        int conversions = 0;
        while (*p != '\0') {
            if (*p++ != '%')
                continue;
            while (*p == '+' || *p == '-' || *p == ' ' || *p == '#' || *p == '0')
                ++p;
            while (IsDigit(*p))
                ++p;
            if (*p == '.') {
                ++p;
                while (IsDigit(*p))
                    ++p;
            }
            const char c = *p++;
            if (c != 'e' && c != 'E' && c != 'f' && c != 'F' && c != 'g' && c != 'G')
                return false;
            ++conversions;
        }
        return conversions == 1;
    }

    const char* text_;
};

} // namespace lw
