#pragma once

#include <string>
#include <vector>

namespace lw {

// Folder where a simulated transmitter publishes its port links (ttySIM0, ttySIM1, ...):
// $XDG_RUNTIME_DIR/loopwise when that is set, else /tmp/loopwise-<uid>.
std::string SimulatorLinkDir();

// The names "Search Comm" probes on Linux, in order: /dev/ttyS0-15, /dev/ttyUSB0-15,
// /dev/ttyACM0-15, then the simulator links found in SimulatorLinkDir(), sorted.
std::vector<std::string> SerialPortCandidates();

} // namespace lw
