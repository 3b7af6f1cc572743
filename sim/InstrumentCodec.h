#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The instrument's own encodings of the wire formats: a HART float, the check byte and Packed
// ASCII. The master's link has its own; the two are written apart on purpose, so a round trip
// of a command through the simulator checks one against the other.
namespace lw {

// IEEE-754 single precision, most significant byte first.
std::array<std::uint8_t, 4> EncodeFloat(float value);
float DecodeFloat(std::span<const std::uint8_t, 4> bytes);

// Longitudinal parity over the frame: every byte XORed.
std::uint8_t FrameCheckByte(std::span<const std::uint8_t> bytes);

// Packed ASCII, six bits a character, written as one bit stream. Text is upper-cased, cut or
// padded with blanks to `chars` (a multiple of 4); a character outside space.."_" becomes '?'.
std::vector<std::uint8_t> PackAsciiField(std::string_view text, std::size_t chars);

} // namespace lw
