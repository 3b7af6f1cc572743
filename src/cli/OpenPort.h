#pragma once

#include "SerialPort.h"

#include <memory>
#include <string>

namespace lw {

// The port backend for a port name: the POSIX serial port on this system.
std::unique_ptr<SerialPort> MakePort(const std::string& name);

} // namespace lw
