#include "DeviceStatus.h"

namespace lw {

std::string DeviceStatusText(std::uint8_t status, std::string_view separator)
{
    if (status == 0)
        return std::string(kDeviceOk);
    std::string text;
    for (const DeviceStatusFlag& flag : kDeviceStatusFlags) {
        if ((status & flag.mask) == 0)
            continue;
        if (!text.empty())
            text += separator;
        text += flag.name;
    }
    return text;
}

} // namespace lw
