#include "InstrumentUnits.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lw {

std::optional<double> PressureUnitKPa(std::uint8_t code)
{
    // inH2O and ftH2O and mmH2O at 68 degF, inHg and mmHg at 0 degC, mH2O conventional.
    static constexpr std::array<std::pair<std::uint8_t, double>, 16> kUnits { {
        { 1, 0.2486418 },
        { 2, 3.386389 },
        { 3, 2.9837016 },
        { 4, 0.00978904 },
        { 5, 0.1333224 },
        { 6, 6.894757 },
        { 7, 100.0 },
        { 8, 0.1 },
        { 9, 0.0980665 },
        { 10, 98.0665 },
        { 11, 0.001 },
        { 12, 1.0 },
        { 13, 0.13332237 },
        { 14, 101.325 },
        { 237, 1000.0 },
        { 238, 9.80665 },
    } };
    for (const auto& [unit, kPa] : kUnits)
        if (unit == code)
            return kPa;
    return std::nullopt;
}

std::optional<double> MassFlowUnitKgH(std::uint8_t code)
{
    constexpr double kPound = 0.45359237; // kg
    constexpr double kShortTon = 2000.0 * kPound, kLongTon = 2240.0 * kPound;
    static constexpr std::array<std::pair<std::uint8_t, double>, 19> kUnits { {
        { 70, 3.6 }, // g/s
        { 71, 0.06 }, // g/min
        { 72, 0.001 }, // g/h
        { 73, 3600.0 }, // kg/s
        { 74, 60.0 }, // kg/min
        { 75, 1.0 }, // kg/h
        { 76, 1.0 / 24.0 }, // kg/d
        { 77, 60000.0 }, // t/min
        { 78, 1000.0 }, // t/h
        { 79, 1000.0 / 24.0 }, // t/d
        { 80, 3600.0 * kPound }, // lb/s
        { 81, 60.0 * kPound }, // lb/min
        { 82, kPound }, // lb/h
        { 83, kPound / 24.0 }, // lb/d
        { 84, 60.0 * kShortTon }, // short ton/min
        { 85, kShortTon }, // short ton/h
        { 86, kShortTon / 24.0 }, // short ton/d
        { 87, kLongTon }, // long ton/h
        { 88, kLongTon / 24.0 }, // long ton/d
    } };
    for (const auto& [unit, kgH] : kUnits)
        if (unit == code)
            return kgH;
    return std::nullopt;
}

bool IsOutUnit(std::uint8_t code)
{
    static constexpr std::array<std::uint8_t, 37> kCodes { 28, 131, 19, 29, 24, 17, 138, 26, 15, 130, 22, 16, 136, 43,
        41, 40, 112, 113, 45, 48, 44, 47, 61, 62, 63, 73, 74, 75, 77, 78, 79, 80, 81, 82, 92, 96, 97 };
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

} // namespace lw
