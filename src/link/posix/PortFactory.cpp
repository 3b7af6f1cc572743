#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpSocketChannel.h"
#include "PosixSerialPort.h"

namespace lw {

std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock)
{
    if (IsHartIpName(name))
        return std::make_unique<HartIpPort>(
            std::make_unique<HartIpSocketChannel>(), clock, HartIpPort::Keeping::OwnThread);
    return std::make_unique<PosixSerialPort>();
}

} // namespace lw
