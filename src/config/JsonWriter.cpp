/*
 * Writes JSON text: JsonString quotes and escapes a string byte by byte, and each JsonNumber
 * overload finds the fewest %g digits that read back as the same value.
 */
#include "JsonWriter.h"

#include "Format.h"

#include <cmath>
#include <cstdlib>

namespace lw {

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += Format("\\u%04x", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    for (int digits = 1;; ++digits) {
        const std::string text = Format("%.*g", digits, value);
        // 17 significant digits always read a double back exactly, so the loop ends there at the
        // latest.
        if (digits >= 17 || std::strtod(text.c_str(), nullptr) == value)
            return text;
    }
}

std::string JsonNumber(float value)
{
    if (!std::isfinite(value))
        return "null";
    for (int digits = 1;; ++digits) {
        const std::string text = Format("%.*g", digits, static_cast<double>(value));
        // 9 significant digits always read a float back exactly; 3.6f stops at 2 digits, as "3.6".
        if (digits >= 9 || std::strtof(text.c_str(), nullptr) == value)
            return text;
    }
}

} // namespace lw
