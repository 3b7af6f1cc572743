#pragma once

#include "Clock.h"
#include "SerialPort.h"

#include <memory>
#include <string>

namespace lw {

// The port backend for a port name, as the window chooses it: a HART-IP session for
// hart-ip:// and hart-ip+tcp:// names, the POSIX serial port for every other name.
std::unique_ptr<SerialPort> MakePort(const Clock& clock, const std::string& name);

} // namespace lw
