/*
 * Encodes the wire fields that the simulated instrument sends: a float as four bytes with the most
 * significant first, an XOR check byte over a frame, and Packed ASCII text.
 */
#include "InstrumentCodec.h"

#include <cstring>
#include <functional>
#include <numeric>

namespace lw {

std::array<std::uint8_t, 4> EncodeFloat(float value)
{
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    std::uint32_t word = 0;
    // memcpy copies the float's bits into the integer without any conversion. The loop then fills
    // the bytes from last to first, so 1.0f, whose bits are 0x3F800000, gives 3F 80 00 00.
    std::memcpy(&word, &value, sizeof word);
    std::array<std::uint8_t, 4> bytes {};
    for (int i = 3; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word & 0xFFu);
        word >>= 8;
    }
    return bytes;
}

float DecodeFloat(std::span<const std::uint8_t, 4> bytes)
{
    std::uint32_t word = 0;
    // Each step shifts the earlier bytes up by one byte, so the first byte ends up most
    // significant.
    for (std::uint8_t b : bytes)
        word = word * 256u + b;
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

std::uint8_t FrameCheckByte(std::span<const std::uint8_t> bytes)
{
    // An empty span gives 0.
    return std::accumulate(bytes.begin(), bytes.end(), std::uint8_t { 0 },
        [](std::uint8_t parity, std::uint8_t b) { return static_cast<std::uint8_t>(parity ^ b); });
}

std::vector<std::uint8_t> PackAsciiField(std::string_view text, std::size_t chars)
{
    // Six bits a character, so 8 characters take 6 bytes.
    std::vector<std::uint8_t> packed(chars * 6 / 8, 0);
    std::size_t bit = 0; // next bit to fill, counted from the first byte's most significant
    for (std::size_t i = 0; i < chars; ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        if (c < ' ' || c > '_')
            c = '?';
        // Keeping the low six bits maps 'A' (0x41) to 1 and a blank (0x20) to 32.
        const unsigned code = static_cast<unsigned>(c) % 64u;
        // The bits of each code are written most significant first, continuing straight on from
        // the previous character.
        for (int b = 5; b >= 0; --b, ++bit)
            if ((code >> b) & 1u)
                packed[bit / 8] = static_cast<std::uint8_t>(packed[bit / 8] | (0x80u >> (bit % 8)));
    }
    return packed;
}

} // namespace lw
