#pragma once

// The port search on Windows by the name the window includes on every platform: the system's
// serial ports and the COM0…COM15 probe (Win32SerialPort.h).
#include "Win32SerialPort.h"
