#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// HART Packed ASCII: the 64 characters from the space (32) to "_" (95), six bits each, four
// characters in three bytes. A character's code is its ASCII value AND 0x3F; code c reads back
// as the character c + 64 below 32 and as c itself from 32 on.

// The text fields, in characters; each packs into three quarters as many bytes.
constexpr std::size_t kTagChars = 8;
constexpr std::size_t kDescriptorChars = 16;
constexpr std::size_t kMessageChars = 32;

constexpr std::size_t PackedBytes(std::size_t chars)
{
    return chars / 4 * 3;
}

// The six-bit code of a character; lower-case letters count as their upper case. Characters
// outside the alphabet keep only their low six bits: PrepareText turns them away first.
constexpr std::uint32_t PackedCode(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c)) & 0x3F;
}

// Four characters as their three packed bytes in one 24-bit number, the first byte most
// significant (ready for "%06x"). Missing characters count as spaces.
constexpr std::uint32_t PackAscii(std::string_view four)
{
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i)
        group = (group << 6) | PackedCode(i < four.size() ? four[i] : ' ');
    return group;
}

// The character a six-bit code stands for.
constexpr char UnpackedChar(std::uint32_t code)
{
    code &= 0x3F;
    return static_cast<char>(code < 32 ? code + 64 : code);
}

// packed.size() / 3 whole groups as four characters each; bytes after the last whole group
// are ignored.
std::string UnpackAscii(std::span<const std::uint8_t> packed);

// An entry (UTF-8) made ready for a field of `length` characters: lower-case letters turned
// into upper case, spaces added at the end up to `length`; of a longer entry only the first
// `length` characters count. Nothing when any of those is outside the alphabet: a character
// beyond Latin-1 (whatever its upper case would be), one below the space or above "_" after
// upper-casing, or a byte that is not valid UTF-8.
std::optional<std::string> PrepareText(std::string_view utf8, std::size_t length);

// The prepared entry packed, PackedBytes(length) bytes in order; nothing when PrepareText
// turns it away. `length` is a multiple of four.
std::optional<std::vector<std::uint8_t>> PackText(std::string_view utf8, std::size_t length);

} // namespace lw
