/*
 * Gives every port name a PortByName built on the caller's clock.
 */
#include "OpenPort.h"

#include "PortByName.h"

namespace lw {

std::unique_ptr<SerialPort> MakePort(const Clock& clock, const std::string& /*name*/)
{
    return std::make_unique<PortByName>(clock);
}

} // namespace lw
