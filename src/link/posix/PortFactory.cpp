/*
 * HART-IP names get a HartIpPort over a socket channel with Keeping::OwnThread, and every other
 * name gets a PosixSerialPort. ProbeSerialPort sorts the errno of an exclusive trial open into
 * opens, busy or fails. PortNameNamesNothing tells whether a name points at nothing at all.
 */
#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpSocketChannel.h"
#include "PosixSerialPort.h"

#include <cerrno>

#include <netdb.h>
#include <sys/stat.h>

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
    // EWOULDBLOCK is the refused non-blocking advisory lock; like EBUSY, it means something else
    // holds the port.
    case EWOULDBLOCK:
        return PortProbeResult::Busy;
    default:
        return PortProbeResult::Fails;
    }
}

bool PortNameNamesNothing(const std::string& name)
{
    if (IsHartIpName(name)) {
        const auto address = ParseHartIpName(name);
        if (!address)
            return true;
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(address->host.c_str(), nullptr, &hints, &found);
        if (found != nullptr)
            ::freeaddrinfo(found);
        // Only a host the resolver reports as not existing counts as naming nothing; other
        // failures, such as no network, leave the name standing.
        return rc == EAI_NONAME || rc == EAI_NODATA;
    }
    struct stat info { };
    // Any other "://" name names nothing. Among other names, only a path stat reports missing
    // does, so a permission error still counts as naming something.
    return name.find("://") != std::string::npos || (::stat(name.c_str(), &info) != 0 && errno == ENOENT);
}

} // namespace lw
