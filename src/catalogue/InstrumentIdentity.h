#pragma once

#include "CommandClass.h"
#include "CommandFields.h"
#include "HartDate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lw {

// Who an instrument is, from its command 0 reply, in the meanings of its HART revision.
// HART 5 and 6 name the manufacturer and the device type in one byte each; HART 7 reads bytes 1
// and 2 as one expanded device type, names the manufacturer and the distributor in 16 bits
// (bytes 17-20), and splits byte 7 into the hardware revision and the physical signalling code.
struct InstrumentIdentity {
    unsigned universalRevision = 0;
    bool hart7 = false; // universal revision 7 or later
    // The maker's tables take these two bytes as received (bytes 1 and 2).
    std::uint8_t manufacturerByte = 0;
    std::uint8_t deviceTypeByte = 0;
    std::optional<std::uint16_t> manufacturer; // HART 5/6: byte 1; HART 7: bytes 17-18 when sent
    std::uint16_t deviceType = 0; // HART 5/6: byte 2; HART 7: the expanded device type
    std::optional<std::uint16_t> distributor; // HART 7
    std::optional<std::uint8_t> deviceProfile; // HART 7
    std::uint8_t hardwareRevision = 0; // HART 5/6: byte 7 whole; HART 7: its top five bits
    std::optional<std::uint8_t> physicalSignalling; // HART 7: byte 7's low three bits
    std::optional<std::uint16_t> configChangeCounter; // HART 6 and later
    std::optional<std::uint8_t> deviceVariables; // HART 6 and later
    // Made by the maker: manufacturer 90; for HART 7 manufacturer identification 0x005A (byte 1 =
    // 90 when the reply carries no identification: then names and dates follow the maker's, but
    // OriginOf tells no origin and the maker's commands stay refused).
    bool makers = true;
};

// The identity a command 0 reply's fields tell. An empty reply tells the maker's (as the tool
// assumed before it knew better).
InstrumentIdentity DecodeIdentity(const Fields& command0);

// How the instrument orders its date.
inline DateOrder DatesOf(const InstrumentIdentity& identity)
{
    return DateOrderOf(identity.makers);
}

// The manufacturer and device type in words: the maker's name tables for the maker's
// instruments (their words, "unknown device type" included); for any other instrument
// "manufacturer 0x00F9" and "device type 0xF9FD" (two hex digits for a HART 5/6 byte).
std::string ManufacturerText(const InstrumentIdentity& identity);
std::string DeviceTypeText(const InstrumentIdentity& identity);

} // namespace lw
