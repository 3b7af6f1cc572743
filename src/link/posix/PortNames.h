#pragma once

#include <string>
#include <vector>

namespace lw {

// Folder where a simulated transmitter publishes its port links (ttySIM0, ttySIM1, ...):
// $XDG_RUNTIME_DIR/loopwise when that is set, else /tmp/loopwise-<uid>.
std::string SimulatorLinkDir();

// The ttySIM links in SimulatorLinkDir().
std::vector<std::string> SimulatorLinks();

} // namespace lw
