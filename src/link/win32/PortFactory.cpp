/*
 * Supplies the Windows answers for the platform-neutral port functions: which SerialPort class a
 * name gets, how a probe's system error becomes Opens, Busy or Fails, and whether a name refers to
 * nothing at all. HART-IP names are checked by Winsock name resolution, and other names by opening
 * them as serial devices.
 */
#include "PortFactory.h"

#include "HartIpPort.h"
#include "HartIpWinsockChannel.h"
#include "Win32SerialPort.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace lw {

std::unique_ptr<SerialPort> MakePortFor(const std::string& name, const Clock& clock)
{
    // A HART-IP port gets its own Winsock channel and keeps the link on its own thread.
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

bool PortNameNamesNothing(const std::string& name)
{
    if (IsHartIpName(name)) {
        const auto address = ParseHartIpName(name);
        if (!address)
            return true;
        WSADATA data {};
        // If Winsock cannot start, the name cannot be checked, so it is not declared absent.
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(address->host.c_str(), nullptr, &hints, &found);
        if (found != nullptr)
            ::freeaddrinfo(found);
        ::WSACleanup();
        // Only "no such host" answers prove the host is absent; other failures, such as no
        // network, return false.
        return rc == EAI_NONAME || rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA;
    }
    // A name with a scheme other than HART-IP's names no serial device.
    if (name.find("://") != std::string::npos)
        return true;
    switch (Win32SerialPort::ProbeError(name)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return true;
    default:
        return false;
    }
}

} // namespace lw
