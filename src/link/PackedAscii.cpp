/*
 * Converts between text and HART packed ASCII, where four 6-bit characters fill three bytes.
 * Packing first prepares the UTF-8 input: it decodes code points, upper-cases a-z, refuses
 * anything outside space through underscore, and pads or cuts the text to the length. The prepared
 * text then goes four characters at a time through PackAscii.
 */
#include "PackedAscii.h"

namespace lw {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point that starts at text[pos] and the number of bytes it takes; an invalid or
// overlong sequence gives kInvalid for its first byte alone.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    // pos has already moved past the lead byte, so an invalid sequence consumes just that byte and
    // the next call starts at the byte after it.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int more = 0;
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
        return kInvalid;
    }
    std::size_t at = pos;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return kInvalid;
        cp = (cp << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the least of 0x80), values past U+10FFFF
    // and surrogates.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kInvalid;
    pos = at;
    return cp;
}

} // namespace

std::string UnpackAscii(std::span<const std::uint8_t> packed)
{
    std::string text;
    text.reserve(packed.size() / 3 * 4);
    // A trailing group of one or two bytes is ignored: 7 bytes give 8 characters.
    for (std::size_t i = 0; i + 3 <= packed.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t { packed[i] } << 16) | (std::uint32_t { packed[i + 1] } << 8)
            | std::uint32_t { packed[i + 2] };
        for (int shift = 18; shift >= 0; shift -= 6)
            text.push_back(UnpackedChar(group >> shift));
    }
    return text;
}

std::optional<std::string> PrepareText(std::string_view utf8, std::size_t length)
{
    std::string prepared;
    prepared.reserve(length);
    std::size_t pos = 0;
    while (prepared.size() < length && pos < utf8.size()) {
        char32_t c = NextCodePoint(utf8, pos);
        // Upper-casing keeps every character one character: only a-z change, since no other
        // character of Latin-1 has an upper case inside the alphabet.
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        // kInvalid and every non-ASCII code point fall outside this range, so bad UTF-8 anywhere
        // before the length refuses the whole text.
        if (c < U' ' || c > U'_')
            return std::nullopt;
        prepared.push_back(static_cast<char>(c));
    }
    prepared.resize(length, ' ');
    return prepared;
}

std::optional<std::vector<std::uint8_t>> PackText(std::string_view utf8, std::size_t length)
{
    const auto prepared = PrepareText(utf8, length);
    if (!prepared)
        return std::nullopt;
    std::vector<std::uint8_t> packed;
    packed.reserve(PackedBytes(length));
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        const std::uint32_t group = PackAscii(std::string_view(*prepared).substr(i, 4));
        packed.push_back(static_cast<std::uint8_t>(group >> 16));
        packed.push_back(static_cast<std::uint8_t>(group >> 8));
        packed.push_back(static_cast<std::uint8_t>(group));
    }
    return packed;
}

} // namespace lw
