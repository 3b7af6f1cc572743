#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The one UTF-8 decoder of the program. Strict: an overlong form (C0 81 or C1 81 for "A"), a
// surrogate, a code point beyond U+10FFFF, a stray continuation byte or a sequence cut short is
// not text, wherever it is entered.
namespace lw {

// The code point whose sequence starts at text[pos], with pos moved past it; nothing, and pos
// left where it was, when the bytes there are not well-formed UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos);

// Every code point of the text; nothing when any byte of it is not part of well-formed UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

} // namespace lw
