#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// One HART frame as the instrument sees it on the line.
struct HartFrame {
    enum class Kind : std::uint8_t { Back = 1, Stx = 2, Ack = 6, Other = 0 };

    int preambles = 0; // consecutive 0xFF bytes before the delimiter
    std::uint8_t delimiter = 0;
    std::vector<std::uint8_t> address; // 1 byte (short) or 5 bytes (long), expansion bytes excluded
    std::vector<std::uint8_t> expansion;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data; // as counted by the byte count
    bool checkOk = false;

    bool IsLong() const { return (delimiter & 0x80) != 0; }
    Kind FrameKind() const;
    bool PrimaryMaster() const { return !address.empty() && (address[0] & 0x80) != 0; }
    bool BurstBit() const { return !address.empty() && (address[0] & 0x40) != 0; }
};

// Builds delimiter, address, command, byte count, data and check byte (no preambles).
std::vector<std::uint8_t> EncodeFrame(std::uint8_t delimiter, std::span<const std::uint8_t> address,
    std::uint8_t command, std::span<const std::uint8_t> data);

// The instrument's byte-at-a-time frame decoder: at least two consecutive preambles, a
// delimiter (BACK, STX or ACK), address, optional expansion bytes, command, byte count,
// data and check byte. A frame with a wrong check byte is still returned, marked.
class FrameParser {
public:
    // Returns the frame this byte completed, if any.
    std::optional<HartFrame> Feed(std::uint8_t byte);
    void Reset();
    // True while a frame has begun (delimiter seen) and is not complete.
    bool InFrame() const { return phase_ != Phase::Hunting; }

private:
    enum class Phase { Hunting, Address, Command, ByteCount, Data };

    Phase phase_ = Phase::Hunting;
    int preambles_ = 0;
    std::size_t addressLeft_ = 0;
    std::size_t dataLeft_ = 0; // check byte included
    std::uint8_t xor_ = 0;
    HartFrame frame_;
};

// Parses every frame found in bytes (e.g. one recorded write).
std::vector<HartFrame> ParseFrames(std::span<const std::uint8_t> bytes);

// Hex digits separated by blanks, e.g. "82 A6 7C".
std::string HexBytes(std::span<const std::uint8_t> bytes);

// A readable one-line summary for traces, e.g. "STX long 26 7C 00 12 34 primary cmd 1 [] check ok".
std::string DescribeFrame(const HartFrame& frame);

} // namespace lw
