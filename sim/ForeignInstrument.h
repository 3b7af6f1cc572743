#pragma once

#include "TransmitterModel.h"

namespace lw {

// Makes `base` another maker's HART 7 instrument: a mass flow device of manufacturer 0x00F9
// (expanded device type 0xF9FD), PV in kg/h, four device variables, the date in HART's order,
// and response code 64 to every command from 128 to 253. The polling address, device
// identification and revision of `base` stay; the process value, limits and range are in kg/h.
TransmitterConfig ForeignFlowConfig(TransmitterConfig base);

} // namespace lw
