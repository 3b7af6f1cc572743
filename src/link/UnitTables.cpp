/*
 * Holds the pressure and OUT-quantity unit lists as code-name pairs in display order, and finds a
 * code's row in a list by linear search.
 */
#include "UnitTables.h"

namespace lw {

// The row is the list index, so code 237 (MPa) sits at row 14. Codes therefore do not follow
// numeric order.
const std::array<UnitEntry, 16> kPressureUnits { {
    { 1, "inH2O" },
    { 2, "inHg" },
    { 3, "ftH2O" },
    { 4, "mmH2O" },
    { 5, "mmHg" },
    { 6, "psi" },
    { 7, "bar" },
    { 8, "mbar" },
    { 9, "g/cm2" },
    { 10, "kg/c2" },
    { 11, "Pa" },
    { 12, "kPa" },
    { 13, "torr" },
    { 14, "atm" },
    { 237, "MPa" },
    { 238, "mH2O" },
} };

// Names carry leading spaces to make five characters. Rows follow the list's order, not the codes'
// order.
const std::array<UnitEntry, 37> kOutUnits { {
    { 28, " m3/s" },
    { 131, " m3/m" },
    { 19, " m3/h" },
    { 29, " m3/d" },
    { 24, "  L/s" },
    { 17, "  L/m" },
    { 138, "  L/h" },
    { 26, "ft3/s" },
    { 15, "ft3/m" },
    { 130, "ft3/h" },
    { 22, "gal/s" },
    { 16, "gal/m" },
    { 136, "gal/h" },
    { 43, "   m3" },
    { 41, "    L" },
    { 40, "  gal" },
    { 112, "  ft3" },
    { 113, "  in3" },
    { 45, "    m" },
    { 48, "   mm" },
    { 44, "   ft" },
    { 47, "   in" },
    { 61, "   kg" },
    { 62, "    t" },
    { 63, "   lb" },
    { 73, " kg/s" },
    { 74, " kg/m" },
    { 75, " kg/h" },
    { 77, "  t/m" },
    { 78, "  t/h" },
    { 79, "  t/d" },
    { 80, " lb/s" },
    { 81, " lb/m" },
    { 82, " lb/h" },
    { 92, "kg/m3" },
    { 96, " kg/L" },
    { 97, "  g/L" },
} };

// The first matching row wins, so a repeated code's later rows are never returned. A code that is
// absent, or an empty table, gives nullopt.
std::optional<std::size_t> FindUnitRow(std::span<const UnitEntry> table, std::uint8_t code)
{
    for (std::size_t row = 0; row < table.size(); ++row)
        if (table[row].code == code)
            return row;
    return std::nullopt;
}

} // namespace lw
