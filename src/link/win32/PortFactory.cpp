#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpWinsockChannel.h"
#include "Win32SerialPort.h"

namespace lw {

std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock)
{
    if (IsHartIpName(name))
        return std::make_unique<HartIpPort>(
            std::make_unique<HartIpWinsockChannel>(), clock, HartIpPort::Keeping::OwnThread);
    return std::make_unique<Win32SerialPort>();
}

} // namespace lw
