#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lw {

struct UnitEntry {
    std::uint8_t code;
    std::string_view name;
};

// Pressure units in the order of the unit list (row = list index).
extern const std::array<UnitEntry, 16> kPressureUnits;
// OUT-quantity units in list order; names right-aligned to five characters.
extern const std::array<UnitEntry, 37> kOutUnits;

// What a unit measures, as HART's common unit table groups its codes.
enum class UnitClass : std::uint8_t {
    None, // not used, none, unknown, special
    Pressure,
    VolumeFlow,
    Velocity,
    Temperature,
    Voltage,
    Current,
    Resistance,
    Volume,
    Length,
    Time,
    Viscosity,
    Mass,
    MassFlow,
    MassPerVolume,
    Energy,
    Power,
    Angle,
    AngularVelocity,
    Other, // a unit alone of its kind (pH, percent, frequency, concentrations, ...)
};

struct HartUnit {
    std::uint8_t code;
    std::string_view name;
    UnitClass unitClass;
};

// Every code of HART's common engineering-unit table, by code; the codes 170-219, whose
// meaning depends on a device variable's classification, and the manufacturer codes 240-249
// are not among them.
extern const std::array<HartUnit, 174> kHartUnits;

// The code's row of the common table, or nullptr.
const HartUnit* FindHartUnit(std::uint8_t code);
// A unit's name as the tool shows it: the pressure list's name for its codes, else the
// common table's; empty for a code of neither.
std::string_view UnitText(std::uint8_t code);
// The units of a class, in code order (the pressure class in the pressure list's order). A
// unit of class Other or None stands alone.
std::vector<UnitEntry> UnitsLike(std::uint8_t code);

// The first row holding code, searched from row 0.
std::optional<std::size_t> FindUnitRow(std::span<const UnitEntry> table, std::uint8_t code);

} // namespace lw
