/*
 * Looks up names for manufacturer and device type codes in two small fixed tables, searching each
 * in turn, with a fixed fallback text for codes not listed. KnownDeviceType compares a lookup's
 * result with that fallback text.
 */
#include "DeviceNames.h"

#include <array>

namespace lw {
namespace {

// Fixed-size records as the instrument maker's tables hold them: the names are
// zero-terminated within their field.
struct ManufacturerRow {
    std::uint8_t manufacturer;
    // The width includes the terminating zero, so a name holds at most 16 characters, and a longer
    // initializer fails to compile.
    char name[17];
};
struct DeviceTypeRow {
    std::uint8_t manufacturer;
    std::uint8_t deviceType;
    char name[11];
};

constexpr std::array<ManufacturerRow, 1> ManufacturerNames { {
    { 90, "Ostravelle" },
} };
constexpr std::array<DeviceTypeRow, 3> DeviceTypeNames { {
    { 90, 124, "Alder1" },
    { 90, 123, "Birch2" },
    { 90, 122, "Cedar3" },
} };

constexpr std::string_view kUnknownManufacturer = "unknown manufactor";
constexpr std::string_view kUnknownDeviceType = "unknown device type";

} // namespace

std::string_view ManufacturerName(std::uint8_t manufacturer)
{
    for (const ManufacturerRow& row : ManufacturerNames)
        if (row.manufacturer == manufacturer)
            return row.name;
    // The fallback is a view of a constant, valid for the program's whole life.
    return kUnknownManufacturer;
}

bool KnownDeviceType(std::uint8_t manufacturer, std::uint8_t deviceType)
{
    // The comparison is by content, so a listed type whose name equalled the fallback text would
    // count as unknown.
    return DeviceTypeName(manufacturer, deviceType) != kUnknownDeviceType;
}

std::string_view DeviceTypeName(std::uint8_t manufacturer, std::uint8_t deviceType)
{
    for (const DeviceTypeRow& row : DeviceTypeNames)
        if (row.manufacturer == manufacturer && row.deviceType == deviceType)
            return row.name;
    return kUnknownDeviceType;
}

} // namespace lw
