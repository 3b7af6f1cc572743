#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lw {

// The three frame kinds a delimiter announces: a master's request, a device's reply, a burst
// frame.
enum class FrameType : std::uint8_t { Stx, Ack, Back };

// One HART frame, delimiter through check byte, as far as its bytes arrived; a value that
// holds copies of them:
//
//     delimiter | address (1 or 5) | expansion (0..3) | command | byte count | data | check byte
//
// The delimiter's bit 7 chooses the long address, bits 5-6 count the expansion bytes, bits
// 3-4 name the physical layer and bits 0-2 give the kind. Bit 7 of the first address byte is
// the master bit (primary master), bit 6 the burst bit. Replies and burst frames start their
// data with the response code and the device status. Frames are read by ParseFrame and
// nowhere else.
struct FrameView {
    static constexpr std::uint8_t kMasterBit = 0x80; // first address byte
    static constexpr std::uint8_t kBurstBit = 0x40; // first address byte
    static constexpr std::uint8_t kCommErrorBit = 0x80; // first status byte: communication error
    static constexpr std::size_t kShortAddressLength = 1;
    static constexpr std::size_t kLongAddressLength = 5;

    FrameType type = FrameType::Stx;
    std::uint8_t delimiter = 0;
    bool longAddress = false;
    int physicalLayer = 0; // delimiter bits 3-4; 0 on an asynchronous (FSK) line
    int expansionBytes = 0; // as many as the delimiter announces
    std::vector<std::uint8_t> expansion; // those that arrived
    std::vector<std::uint8_t> address; // 1 or 5 bytes as far as they arrived; master and burst bits kept
    bool primaryMaster = false;
    bool burst = false;
    int command = -1; // -1: not received
    int byteCount = -1; // the byte count field; -1: not received
    std::vector<std::uint8_t> data; // what arrived of the byte count's data
    std::optional<std::uint8_t> checkByte; // nothing when the frame was cut short
    bool checkGood = false;
    std::size_t length = 0; // delimiter through check byte, or through the last byte that came

    // The check byte arrived (the data then are whole).
    bool Complete() const { return checkByte.has_value(); }
    // Complete with a good check byte.
    bool Good() const { return Complete() && checkGood; }
    bool AddressWhole() const { return address.size() == (longAddress ? kLongAddressLength : kShortAddressLength); }
    // The address without the master and burst bits (empty while it has not arrived whole).
    std::vector<std::uint8_t> BareAddress() const;

    // Replies and burst frames carry the response code and device status as data bytes 0 and 1.
    bool HasStatus() const { return type != FrameType::Stx && data.size() >= 2; }
    std::optional<std::uint8_t> ResponseCode() const;
    std::optional<std::uint8_t> DeviceStatus() const;
    // The communication-error flags when the first status byte reports them (its bit 7).
    std::optional<std::uint8_t> CommunicationError() const;
    // The command's own data: what follows the two status bytes in a reply or burst frame, the
    // whole data of a request.
    std::span<const std::uint8_t> CommandData() const;
};

// Reads the frame that starts at bytes[0] (its delimiter), as far as the bytes go; never past
// them, and never past the frame's own end (`length` tells where it ended, later bytes are not
// the frame's). Nothing when bytes is empty or bytes[0] is no STX, ACK or BACK delimiter.
std::optional<FrameView> ParseFrame(std::span<const std::uint8_t> bytes);

// A delimiter of one of the three frame kinds (bits 0-2 are 1, 2 or 6).
bool IsFrameDelimiter(std::uint8_t byte);
// Delimiter through byte count, for a delimiter that IsFrameDelimiter accepts.
std::size_t FrameHeaderLength(std::uint8_t delimiter);
// The whole frame's length once its header has arrived (header through check byte); nothing
// before that, or when `start` does not begin with a frame delimiter.
std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> start);

// The names of the flags in a communication-error byte, most significant first ("parity",
// "overrun", "framing", "check byte", "buffer overflow").
std::vector<std::string_view> CommunicationErrorNames(std::uint8_t flags);

} // namespace lw
