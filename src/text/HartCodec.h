#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

// Small codecs shared by the master's link and the simulated instrument.
namespace lw {

// A HART float: IEEE-754 single precision, most significant byte first.
inline float FloatFromBytesBE(const std::uint8_t* b)
{
    const std::uint32_t bits = (std::uint32_t { b[0] } << 24) | (std::uint32_t { b[1] } << 16)
        | (std::uint32_t { b[2] } << 8) | std::uint32_t { b[3] };
    return std::bit_cast<float>(bits);
}

inline float FloatFromBytesLE(const std::uint8_t* b)
{
    const std::uint8_t be[4] = { b[3], b[2], b[1], b[0] };
    return FloatFromBytesBE(be);
}

inline std::array<std::uint8_t, 4> FloatToBytesBE(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return { static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
        static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits) };
}

// The 32-bit pattern of a HART float, as request data prints it with "%08lx".
inline unsigned long FloatBits(float value)
{
    return static_cast<unsigned long>(std::bit_cast<std::uint32_t>(value));
}

// Longitudinal parity: XOR of every byte.
inline std::uint8_t CheckByte(std::span<const std::uint8_t> bytes)
{
    std::uint8_t x = 0;
    for (auto b : bytes)
        x ^= b;
    return x;
}

} // namespace lw
