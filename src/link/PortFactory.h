#pragma once

#include "Clock.h"
#include "SerialPort.h"

#include <memory>
#include <string>

namespace lw {

// The port "Open Comm" opens for a name: a HART-IP session for hart-ip:// and hart-ip+tcp://
// names (kept alive between transactions by a thread of its own, so `clock` must run in real
// time), the platform's serial port (POSIX or Win32) for every other name. The port is returned closed and is the
// backend itself, so every call (Failed() among them) reaches it; the window, the CLI and the
// end-to-end tests all make their ports here.
std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock);

// What opening a serial port exclusively, and closing it at once, finds: the port search's probe
// on the platform's serial port (settings untouched).
enum class PortProbeResult { Opens, Busy, Fails };
PortProbeResult ProbeSerialPort(const std::string& name);

// Asked once an open has failed, to tell a wrong name from a port that did not open: true when
// the name names nothing (a malformed HART-IP name or one whose host does not resolve, another
// scheme://, a serial device the system does not have).
bool PortNameNamesNothing(const std::string& name);

} // namespace lw
