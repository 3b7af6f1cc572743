#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpWinsockChannel.h"
#include "Win32SerialPort.h"

#include <windows.h>

namespace lw {

std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock)
{
    if (IsHartIpName(name))
        return std::make_unique<HartIpPort>(
            std::make_unique<HartIpWinsockChannel>(), clock, HartIpPort::Keeping::OwnThread);
    return std::make_unique<Win32SerialPort>();
}

PortProbeResult ProbeSerialPort(const std::string& name)
{
    switch (Win32SerialPort::ProbeError(name)) {
    case 0:
        return PortProbeResult::Opens;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortProbeResult::Busy;
    default:
        return PortProbeResult::Fails;
    }
}

} // namespace lw
