/*
 * Turns a field-device status byte into text: the names of its set flags in table order, joined by
 * the separator, with each name's first letter optionally lowered, or the fixed OK text for a zero
 * byte.
 */
#include "DeviceStatus.h"

namespace lw {

std::string DeviceStatusFlagNames(std::uint8_t status, std::string_view separator, LetterCase letters)
{
    std::string text;
    for (const DeviceStatusFlag& flag : kDeviceStatusFlags) {
        if ((status & flag.mask) == 0)
            continue;
        if (!text.empty())
            text += separator;
        const std::size_t start = text.size();
        text += flag.name;
        // Only the first letter of a name is a capital.
        if (letters == LetterCase::Lower && text[start] >= 'A' && text[start] <= 'Z')
            text[start] = static_cast<char>(text[start] - 'A' + 'a');
    }
    return text;
}

std::string DeviceStatusText(std::uint8_t status, std::string_view separator)
{
    // A zero byte gives the OK text, never an empty string.
    return status == 0 ? std::string(kDeviceOk) : DeviceStatusFlagNames(status, separator);
}

} // namespace lw
