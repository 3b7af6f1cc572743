#pragma once

#include "TransmitterModel.h"

#include <span>
#include <vector>

namespace lw {

// Instruments sharing one line, one at each polling address: the base configuration with that
// address, the device ID base.deviceId + address (so each long address differs) and the tag
// "PT-<address>".
std::vector<TransmitterConfig> MultidropConfigs(std::span<const int> addresses, const TransmitterConfig& base = {});

} // namespace lw
