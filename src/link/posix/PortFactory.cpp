#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpSocketChannel.h"
#include "PosixSerialPort.h"

#include <cerrno>

namespace lw {

std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock)
{
    if (IsHartIpName(name))
        return std::make_unique<HartIpPort>(
            std::make_unique<HartIpSocketChannel>(), clock, HartIpPort::Keeping::OwnThread);
    return std::make_unique<PosixSerialPort>();
}

PortProbeResult ProbeSerialPort(const std::string& name)
{
    switch (PosixSerialPort::ProbeError(name)) {
    case 0:
        return PortProbeResult::Opens;
    case EBUSY:
    case EWOULDBLOCK:
        return PortProbeResult::Busy;
    default:
        return PortProbeResult::Fails;
    }
}

} // namespace lw
