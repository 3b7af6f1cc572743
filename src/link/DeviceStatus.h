#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lw {

// The field-device status byte every reply carries at data index 1, bit by bit.
struct DeviceStatusFlag {
    std::uint8_t mask;
    std::string_view name;
};

inline constexpr std::uint8_t kMoreStatusAvailable = 0x10;

// Most significant bit first, the order the indicator and the records list them in.
inline constexpr std::array<DeviceStatusFlag, 8> kDeviceStatusFlags { {
    { 0x80, "Device malfunction" },
    { 0x40, "Configuration changed" },
    { 0x20, "Cold start" },
    { kMoreStatusAvailable, "More status available" },
    { 0x08, "Loop current fixed" },
    { 0x04, "Loop current saturated" },
    { 0x02, "Non-primary variable out of limits" },
    { 0x01, "Primary variable out of limits" },
} };

inline constexpr std::string_view kDeviceOk = "Device OK";

enum class LetterCase { AsNamed, Lower };

// The names of the set flags, most significant first, joined by separator; empty when none.
// In lower case as words within a line (the line monitor's rows).
std::string DeviceStatusFlagNames(
    std::uint8_t status, std::string_view separator = ", ", LetterCase letters = LetterCase::AsNamed);

// "Device OK" for 0; otherwise the names of the set flags, joined by separator.
std::string DeviceStatusText(std::uint8_t status, std::string_view separator = ", ");

// A reply whose response code has bit 7 set reports a communication error; its second byte
// then says nothing about the device.
constexpr bool CarriesDeviceStatus(std::uint8_t responseCode)
{
    return (responseCode & 0x80) == 0;
}

} // namespace lw
