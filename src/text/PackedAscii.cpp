/*
 * Converts between text and HART Packed ASCII, four six-bit characters in every three bytes.
 * PackText runs an entry through PrepareText, which decodes UTF-8, upper-cases it and pads it to
 * the field length, then packs each group of four with PackAscii; UnpackAscii goes the other way.
 */
#include "PackedAscii.h"

#include "Utf8.h"

namespace lw {

std::string UnpackAscii(std::span<const std::uint8_t> packed)
{
    std::string text;
    text.reserve(packed.size() / 3 * 4);
    for (std::size_t i = 0; i + 3 <= packed.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t { packed[i] } << 16) | (std::uint32_t { packed[i + 1] } << 8)
            | std::uint32_t { packed[i + 2] };
        // Shifts 18, 12, 6 and 0 take the four codes with the first character highest; bytes 82 08
        // 20 hold four codes of 32 and read as four spaces.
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
    // Decoding stops once length characters are taken, so bytes after them are never checked.
    while (prepared.size() < length && pos < utf8.size()) {
        const auto decoded = NextCodePoint(utf8, pos);
        if (!decoded)
            return std::nullopt;
        char32_t c = *decoded;
        // Upper-casing keeps every character one character: only a-z change, since no other
        // character of Latin-1 has an upper case inside the alphabet.
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        if (c < U' ' || c > U'_')
            return std::nullopt;
        prepared.push_back(static_cast<char>(c));
    }
    // A short entry is padded with spaces; a length of 0 gives an empty string.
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
    // Only whole groups of four are packed, so characters past the last multiple of four are left
    // out.
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        const std::uint32_t group = PackAscii(std::string_view(*prepared).substr(i, 4));
        packed.push_back(static_cast<std::uint8_t>(group >> 16));
        packed.push_back(static_cast<std::uint8_t>(group >> 8));
        packed.push_back(static_cast<std::uint8_t>(group));
    }
    return packed;
}

} // namespace lw
