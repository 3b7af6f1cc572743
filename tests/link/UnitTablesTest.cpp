/*
 * Checks the HART unit table and its lookups. The table must be in strictly ascending code order.
 * UnitText and FindHartUnit must give each code's name and class. UnitsLike must return the units
 * of a code's class, and for a code on the pressure list it returns that whole list in its own
 * order.
 */
#include "UnitTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lw {
namespace {

TEST(UnitTables, EveryHartUnitByCodeWithThePressureListsNamesFirst)
{
    // Searched by code: the table must be in code order, each code once.
    EXPECT_TRUE(std::is_sorted(
        kHartUnits.begin(), kHartUnits.end(), [](const HartUnit& a, const HartUnit& b) { return a.code <= b.code; }));
    struct Case {
        std::uint8_t code;
        const char* text; // empty: no unit
        UnitClass unitClass;
    };
    const Case cases[] = {
        { 12, "kPa", UnitClass::Pressure },
        { 10, "kg/c2", UnitClass::Pressure }, // the pressure list's own name
        { 145, "inH2O@60degF", UnitClass::Pressure },
        { 19, "m3/h", UnitClass::VolumeFlow },
        { 32, "degC", UnitClass::Temperature },
        { 39, "mA", UnitClass::Current },
        { 75, "kg/h", UnitClass::MassFlow },
        { 88, "LTon/d", UnitClass::MassFlow },
        { 92, "kg/m3", UnitClass::MassPerVolume },
        { 121, "Nm3/h", UnitClass::VolumeFlow },
        { 169, "ppb", UnitClass::Other },
        { 235, "gal/d", UnitClass::VolumeFlow },
        { 239, "mmH2O@4degC", UnitClass::Pressure },
        { 250, "not used", UnitClass::None },
        { 0, "", UnitClass::None },
        { 156, "", UnitClass::None },
        { 170, "", UnitClass::None }, // expansion codes: their meaning needs a classification
        { 240, "", UnitClass::None }, // manufacturer's own
        { 255, "", UnitClass::None },
    };
    for (const Case& c : cases) {
        // Braced as int so the code is traced as a number, not as a character.
        SCOPED_TRACE(int { c.code });
        EXPECT_EQ(UnitText(c.code), c.text);
        const HartUnit* unit = FindHartUnit(c.code);
        // An entry exists when the code has a name or has a row on the pressure list, so an
        // empty-text case passes only if FindUnitRow finds no row for it either.
        EXPECT_EQ(unit != nullptr, std::string(c.text) != "" || FindUnitRow(kPressureUnits, c.code).has_value());
        EXPECT_EQ(unit != nullptr ? unit->unitClass : UnitClass::None, c.unitClass);
    }
}

TEST(UnitTables, UnitsLikeAUnitAreThoseOfItsClass)
{
    // Each code is followed by a space, so one unit gives "59 " and no units give "".
    const auto codes = [](std::uint8_t code) {
        std::string out;
        for (const UnitEntry& u : UnitsLike(code))
            out += std::to_string(u.code) + " ";
        return out;
    };
    EXPECT_EQ(codes(75), "70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 ");
    EXPECT_EQ(codes(33), "32 33 34 35 ");
    EXPECT_EQ(codes(59), "59 ") << "pH stands alone";
    EXPECT_EQ(codes(240), "");
    // A pressure unit of the list: the list itself, in its order.
    const auto pressure = UnitsLike(7);
    ASSERT_EQ(pressure.size(), kPressureUnits.size());
    EXPECT_TRUE(std::equal(pressure.begin(), pressure.end(), kPressureUnits.begin(),
        [](const UnitEntry& a, const UnitEntry& b) { return a.code == b.code && a.name == b.name; }));
}

} // namespace
} // namespace lw
