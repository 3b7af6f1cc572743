#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lw {

// kPa in one unit of the given HART pressure unit code; nothing when the code is not a
// pressure unit the transmitter knows.
std::optional<double> PressureUnitKPa(std::uint8_t code);

// kg/h in one unit of the given HART mass flow unit code; nothing for any other code.
std::optional<double> MassFlowUnitKgH(std::uint8_t code);

// True for the flow, volume, length, mass and density codes the OUT quantity may use.
bool IsOutUnit(std::uint8_t code);

} // namespace lw
