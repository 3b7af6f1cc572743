/*
 * Works out who made an instrument from its command 0 identity fields and, from that, whether a
 * device-specific command may go to it. The numeric overload builds a Fields set under the same
 * names and passes it to the Fields overload, which reads the maker through DecodeIdentity.
 * RefusalFor takes that origin, or none, and gives a reason in words only for device-specific
 * commands.
 */
#include "CommandClass.h"

#include "DeviceNames.h"
#include "Format.h"
#include "InstrumentIdentity.h"

#include <algorithm>

namespace lw {

std::optional<InstrumentOrigin> OriginOf(const Fields& identity)
{
    const auto revision = identity.Uint("universal-revision");
    const auto manufacturer = identity.Uint("manufacturer");
    // From revision 7 the first bytes are the expanded device type; the maker is named apart.
    if (!revision || !manufacturer || (*revision >= 7 && !identity.Uint("manufacturer-code")))
        return std::nullopt;
    const InstrumentIdentity id = DecodeIdentity(identity);
    // The revision is clamped to one byte: a revision of 300 is kept as 255. The manufacturer
    // falls back to 0 when DecodeIdentity gives none.
    return InstrumentOrigin { id.manufacturer.value_or(0), id.makers,
        static_cast<std::uint8_t>(std::min<std::uint32_t>(*revision, 0xFF)) };
}

std::optional<InstrumentOrigin> OriginOf(std::uint32_t universalRevision, std::uint32_t manufacturerByte,
    std::uint32_t deviceTypeByte, std::optional<std::uint32_t> manufacturerCode)
{
    // Values wider than their bytes on the wire are refused, not truncated: a manufacturer byte of
    // 0x100 gives nothing.
    if (manufacturerByte > 0xFF || deviceTypeByte > 0xFF || (manufacturerCode && *manufacturerCode > 0xFFFF))
        return std::nullopt;
    Fields identity { { "universal-revision", universalRevision }, { "manufacturer", manufacturerByte },
        { "device-type", deviceTypeByte } };
    if (manufacturerCode)
        identity.Set("manufacturer-code", *manufacturerCode);
    return OriginOf(identity);
}

std::optional<std::string> RefusalFor(int command, const std::optional<InstrumentOrigin>& addressed)
{
    // Universal, common-practice and reserved numbers pass unchecked. A device-specific number
    // such as 130 passes only when the origin's makers flag is set.
    if (CommandClassOf(command) != CommandClass::DeviceSpecific || (addressed && addressed->MadeByTransmitterMaker()))
        return std::nullopt;
    const std::string maker(ManufacturerName(static_cast<std::uint8_t>(kTransmitterMaker)));
    if (!addressed)
        return Format("Command %d is specific to %s instruments; this instrument has not told who made it", command,
            maker.c_str());
    return Format("Command %d is specific to %s instruments; this instrument is made by manufacturer 0x%04X", command,
        maker.c_str(), unsigned { addressed->manufacturer });
}

} // namespace lw
