#pragma once

#include <cstdint>
#include <string_view>

namespace lw {

// The maker's name for a command 0 manufacturer identification (as received, unmasked), or
// "unknown manufactor".
std::string_view ManufacturerName(std::uint8_t manufacturer);
// The model name for a manufacturer and device type, or "unknown device type".
std::string_view DeviceTypeName(std::uint8_t manufacturer, std::uint8_t deviceType);
// True when the tables name the device type.
bool KnownDeviceType(std::uint8_t manufacturer, std::uint8_t deviceType);

} // namespace lw
