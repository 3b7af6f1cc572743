#pragma once

#include "CommandFields.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lw {

// Whom a command is for, by HART's numbering: universal commands every instrument implements,
// common-practice commands an instrument may implement with their one meaning, device-specific
// commands whose meaning only their maker defines (and reserved numbers, no command at all).
enum class CommandClass : std::uint8_t { Universal, CommonPractice, DeviceSpecific, Reserved };

// 0-31, 38 and 48 universal; 32-126 otherwise common practice; 128-253 device-specific; 127,
// 254 and 255 reserved.
constexpr CommandClass CommandClassOf(int number)
{
    if ((number >= 0 && number <= 31) || number == 38 || number == 48)
        return CommandClass::Universal;
    if (number >= 32 && number <= 126)
        return CommandClass::CommonPractice;
    if (number >= 128 && number <= 253)
        return CommandClass::DeviceSpecific;
    return CommandClass::Reserved;
}

// The maker whose device-specific commands this tool sends: manufacturer identification 90.
inline constexpr std::uint16_t kTransmitterMaker = 0x005A;

// Who made an instrument, as its command 0 reply says: the manufacturer byte (HART 5 and 6) or
// the 16-bit manufacturer identification (HART 7 and later), and whether that makes it one of the
// transmitter maker's instruments (InstrumentIdentity.h holds the rule).
struct InstrumentOrigin {
    std::uint16_t manufacturer = 0;
    bool makers = false;
    // The universal command revision it answered with (0 when not known).
    std::uint8_t universalRevision = 0;

    // The instrument takes the device-specific commands this tool knows.
    bool MadeByTransmitterMaker() const { return makers; }
};

// The origin a command 0 reply's fields tell; nothing when they lack what tells it (a HART 7
// reply without its manufacturer identification, a reply without its manufacturer byte).
std::optional<InstrumentOrigin> OriginOf(const Fields& identity);
// The same from the numbers a configuration file keeps: the manufacturer and device type bytes,
// and the 16-bit identification where the revision carries one.
std::optional<InstrumentOrigin> OriginOf(std::uint32_t universalRevision, std::uint32_t manufacturerByte,
    std::uint32_t deviceTypeByte, std::optional<std::uint32_t> manufacturerCode);

// Nothing when the command may go to the instrument of this origin (none: it has not told
// who made it yet); otherwise why not, in words. Only device-specific commands are refused,
// and only for an instrument of another maker or of no known maker.
std::optional<std::string> RefusalFor(int command, const std::optional<InstrumentOrigin>& addressed);

} // namespace lw
