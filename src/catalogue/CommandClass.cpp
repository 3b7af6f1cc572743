#include "CommandClass.h"

#include "DeviceNames.h"
#include "Format.h"

#include <algorithm>

namespace lw {

std::optional<InstrumentOrigin> OriginOf(
    std::uint32_t universalRevision, std::uint32_t manufacturerByte, std::optional<std::uint32_t> manufacturerCode)
{
    // From revision 7 the first bytes are the expanded device type; the maker is named apart.
    if (universalRevision >= 7) {
        if (!manufacturerCode || *manufacturerCode > 0xFFFF)
            return std::nullopt;
        return InstrumentOrigin { static_cast<std::uint16_t>(*manufacturerCode),
            static_cast<std::uint8_t>(std::min<std::uint32_t>(universalRevision, 0xFF)) };
    }
    if (manufacturerByte > 0xFF)
        return std::nullopt;
    return InstrumentOrigin { static_cast<std::uint16_t>(manufacturerByte),
        static_cast<std::uint8_t>(universalRevision) };
}

std::optional<InstrumentOrigin> OriginOf(const Fields& identity)
{
    const auto revision = identity.Uint("universal-revision");
    const auto manufacturer = identity.Uint("manufacturer");
    if (!revision || !manufacturer)
        return std::nullopt;
    return OriginOf(*revision, *manufacturer, identity.Uint("manufacturer-code"));
}

std::optional<std::string> RefusalFor(int command, const std::optional<InstrumentOrigin>& addressed)
{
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
