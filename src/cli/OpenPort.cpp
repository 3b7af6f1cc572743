#include "OpenPort.h"

#include "PosixSerialPort.h"

namespace lw {

std::unique_ptr<SerialPort> MakePort(const std::string& /*name*/)
{
    return std::make_unique<PosixSerialPort>();
}

} // namespace lw
