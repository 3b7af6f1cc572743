/*
 * Decodes UTF-8 one code point at a time; DecodeUtf8 runs NextCodePoint across the whole text and
 * gives up at its first refusal.
 */
#include "Utf8.h"

namespace lw {

std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size())
        return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t more = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt; // a continuation byte, or a lead byte no sequence has
    }
    // pos is below the size here, so the subtraction cannot wrap; E2 82 at the very end leaves 1
    // byte for 2 and is refused.
    if (text.size() - pos - 1 < more)
        return std::nullopt;
    for (std::size_t i = 1; i <= more; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // least is the smallest code point that needs this length: C1 81 assembles 0x41, below 0x80,
    // and is refused as overlong.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    pos += more + 1;
    return cp;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text)
{
    std::u32string out;
    // Each code point takes at least one byte, so the text's size is an upper bound on the count.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = NextCodePoint(text, pos);
        if (!cp)
            return std::nullopt;
        out.push_back(*cp);
    }
    return out;
}

} // namespace lw
