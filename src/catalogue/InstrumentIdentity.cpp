/*
 * Turns the fields of a command 0 reply into an InstrumentIdentity and writes its manufacturer and
 * device type as text. DecodeIdentity reads revisions below 7 and revisions from 7 on in two
 * different ways, and it sets the makers flag. ManufacturerText and DeviceTypeText then use that
 * flag to choose between the maker's name tables and hex numbers.
 */
#include "InstrumentIdentity.h"

#include "DeviceNames.h"
#include "Format.h"

namespace lw {

InstrumentIdentity DecodeIdentity(const Fields& f)
{
    InstrumentIdentity id;
    // Absent fields read as 0, so an empty reply has revision 0 and takes the path for revisions
    // below 7.
    id.universalRevision = f.Uint("universal-revision").value_or(0);
    id.hart7 = id.universalRevision >= 7;
    id.manufacturerByte = static_cast<std::uint8_t>(f.Uint("manufacturer").value_or(0));
    id.deviceTypeByte = static_cast<std::uint8_t>(f.Uint("device-type").value_or(0));
    const auto hardware = static_cast<std::uint8_t>(f.Uint("hardware-revision").value_or(0));
    if (id.universalRevision >= 6) {
        if (const auto counter = f.Uint("config-change-counter"))
            id.configChangeCounter = static_cast<std::uint16_t>(*counter);
        if (const auto variables = f.Uint("device-variables"))
            id.deviceVariables = static_cast<std::uint8_t>(*variables);
    }
    if (!id.hart7) {
        if (f.Has("manufacturer"))
            id.manufacturer = id.manufacturerByte;
        id.deviceType = id.deviceTypeByte;
        id.hardwareRevision = hardware;
        // A reply without a universal-revision field counts as the maker's; otherwise byte 1 must
        // equal kTransmitterMaker.
        id.makers = !f.Has("universal-revision") || id.manufacturerByte == kTransmitterMaker;
        return id;
    }
    // Bytes 1 and 2 form one number, so 0xE0 and 0x1A give 0xE01A.
    id.deviceType = static_cast<std::uint16_t>((id.manufacturerByte << 8) | id.deviceTypeByte);
    if (const auto code = f.Uint("manufacturer-code"))
        id.manufacturer = static_cast<std::uint16_t>(*code);
    if (const auto code = f.Uint("distributor-code"))
        id.distributor = static_cast<std::uint16_t>(*code);
    if (const auto profile = f.Uint("device-profile"))
        id.deviceProfile = static_cast<std::uint8_t>(*profile);
    // The byte splits into its top five bits and its low three, so 0x2B (00101011) gives hardware
    // revision 5 and signalling code 3.
    id.hardwareRevision = static_cast<std::uint8_t>(hardware >> 3);
    id.physicalSignalling = static_cast<std::uint8_t>(hardware & 0x07);
    // The identification decides where the reply carries it, whatever the expanded device type:
    // an instrument that names another maker never gets the maker's own commands.
    id.makers = id.manufacturer ? *id.manufacturer == kTransmitterMaker : id.manufacturerByte == kTransmitterMaker;
    return id;
}

std::string ManufacturerText(const InstrumentIdentity& id)
{
    // The maker's instruments are named from byte 1, even under HART 7.
    if (id.makers)
        return std::string(ManufacturerName(id.manufacturerByte));
    if (!id.manufacturer)
        return "manufacturer unknown";
    // Four hex digits for the 16-bit HART 7 identification, two for the single byte of earlier
    // revisions.
    return id.hart7 ? Format("manufacturer 0x%04X", unsigned { *id.manufacturer })
                    : Format("manufacturer 0x%02X", unsigned { *id.manufacturer });
}

std::string DeviceTypeText(const InstrumentIdentity& id)
{
    if (id.makers)
        return std::string(DeviceTypeName(id.manufacturerByte, id.deviceTypeByte));
    return id.hart7 ? Format("device type 0x%04X", unsigned { id.deviceType })
                    : Format("device type 0x%02X", unsigned { id.deviceType });
}

} // namespace lw
