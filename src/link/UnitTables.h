#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lw {

struct UnitEntry {
    std::uint8_t code;
    std::string_view name;
};

// Pressure units in the order of the unit list (row = list index).
extern const std::array<UnitEntry, 16> kPressureUnits;
// OUT-quantity units in list order; names right-aligned to five characters.
extern const std::array<UnitEntry, 37> kOutUnits;

// The first row holding code, searched from row 0.
std::optional<std::size_t> FindUnitRow(std::span<const UnitEntry> table, std::uint8_t code);

} // namespace lw
