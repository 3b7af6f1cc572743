/*
 * Helpers that turn hex text into bytes and wrap frame encoding and parsing for the simulator
 * tests. Bytes reads hex, and Hex normalises it through HexBytes. RequestBytes puts five 0xFF
 * preambles ahead of an EncodeFrame frame. ParseOne requires exactly one frame, and ParseReply
 * adds two preambles to a bare model reply before handing it to ParseOne.
 */
#pragma once

#include "FrameParser.h"
#include "TransmitterModel.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lw::test {

// "82 A6 7C" or "82A67C" -> bytes.
inline std::vector<std::uint8_t> Bytes(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    // high holds the pending first digit of a pair, or -1 when none is pending. For "8 2", high
    // becomes 8 and then 8*16+2 gives 0x82. A lone last digit is dropped.
    int high = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("bad hex in test data");
        // Lower-case hex digits are raised with toupper, so 'a' and 'A' both give 10.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

// Normalised hex for comparisons: "82 A6 7C".
inline std::string Hex(std::string_view hex)
{
    return HexBytes(Bytes(hex));
}

// Five preambles and a master's request.
inline std::vector<std::uint8_t> RequestBytes(
    std::uint8_t delimiter, std::vector<std::uint8_t> address, std::uint8_t command, std::string_view dataHex)
{
    std::vector<std::uint8_t> bytes(5, 0xFF);
    const auto frame = EncodeFrame(delimiter, address, command, Bytes(dataHex));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

inline HartFrame ParseOne(const std::vector<std::uint8_t>& bytes)
{
    auto frames = ParseFrames(bytes);
    // Zero frames or several frames both throw, so a test fails instead of checking the wrong
    // frame.
    if (frames.size() != 1)
        throw std::runtime_error("expected exactly one frame");
    return frames.front();
}

// A reply frame as the model returns it (no preambles).
inline HartFrame ParseReply(const std::vector<std::uint8_t>& frame)
{
    // The model's reply carries no preambles, so two 0xFF bytes are put in front of it as they
    // would be on the wire.
    std::vector<std::uint8_t> bytes { 0xFF, 0xFF };
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return ParseOne(bytes);
}

} // namespace lw::test
