/*
 * Carries HART-IP messages over one Winsock socket, as UDP datagrams or as a TCP stream. Connect
 * resolves the host to one IPv4 address and keeps it and the port in network order, then opens a
 * non-blocking socket; for TCP it waits up to kConnectTimeoutMs for the handshake. Send and
 * Receive do anything only between a successful Connect and Disconnect. Receive measures all its
 * waits against one steady-clock deadline. Over TCP it gathers bytes in input_ until
 * hartip::ReadMessage finds a whole message, while over UDP each datagram from the server's
 * address is one message. The destructor calls WSACleanup only when the constructor's WSAStartup
 * succeeded.
 */
#include "HartIpWinsockChannel.h"

#include "HartIpMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// Winsock first: windows.h would bring the old one; mstcpip.h needs both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace lw {

namespace {

// Milliseconds on the monotonic clock, so deadlines do not move when the wall clock is changed.
double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns a Winsock or getaddrinfo error number into the system's text. When the system has no text,
// it gives "socket error N" instead.
std::string SocketError(int error)
{
    char* text = nullptr;
    const DWORD n
        = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 ? std::string(text, n) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // Trailing line breaks and full stops are trimmed, so the text can be joined into a longer
    // sentence: "No such host is known.\r\n" becomes "No such host is known".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "socket error " + std::to_string(error) : message;
}

// Waits for `events` on the socket until untilMs (steady clock); true when ready.
bool WaitFor(SOCKET s, short events, double untilMs)
{
    // A deadline already passed polls once without waiting. Rounding up turns a remainder of 0.3
    // ms into a 1 ms wait rather than 0, which would return at once and make the caller's loop
    // spin.
    const double left = untilMs - SteadyMs();
    WSAPOLLFD p {};
    p.fd = s;
    p.events = events;
    return ::WSAPoll(&p, 1, left <= 0 ? 0 : static_cast<int>(std::ceil(left))) > 0;
}

} // namespace

HartIpWinsockChannel::HartIpWinsockChannel()
    : socket_(INVALID_SOCKET)
{
    WSADATA data {};
    // started_ guards Connect and the destructor, so each successful startup is matched by exactly
    // one cleanup.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

HartIpWinsockChannel::~HartIpWinsockChannel()
{
    Disconnect();
    if (started_)
        ::WSACleanup();
}

bool HartIpWinsockChannel::Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error)
{
    // Closes any earlier socket and drops its buffered stream bytes, so Connect can be called
    // again on the same object.
    Disconnect();
    if (!started_) {
        error = "Winsock could not be started";
        return false;
    }
    tcp_ = tcp;
    addrinfo hints {};
    // IPv4 only: serverAddress_ holds one 32-bit address, and the memcpy below copies a
    // sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* found = nullptr;
    // getaddrinfo returns its error number directly rather than through WSAGetLastError.
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || found == nullptr) {
        error = host + ": " + SocketError(rc);
        return false;
    }
    sockaddr_in server {};
    // Only the first address found is used.
    std::memcpy(&server, found->ai_addr, sizeof server);
    ::freeaddrinfo(found);
    // No service was given to getaddrinfo, so the port is set here. It is stored in network order
    // so that recvfrom's sin_port can be compared with it directly.
    server.sin_port = htons(port);
    serverAddress_ = server.sin_addr.s_addr;
    serverPort_ = server.sin_port;

    const SOCKET s = ::WSASocketW(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP, nullptr, 0,
        WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = SocketError(::WSAGetLastError());
        return false;
    }
    socket_ = s;
    // Non-blocking, so connect returns at once and recvfrom never blocks past WaitFor's deadline.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    if (!tcp) {
        // An answer of "port unreachable" to an earlier datagram would fail the next receive:
        // over UDP a server that is not there is a time-out, as on POSIX.
        BOOL report = FALSE;
        DWORD returned = 0;
        ::WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
        // UDP has no connection; Send addresses each datagram to serverAddress_ and serverPort_.
        return true;
    }
    const BOOL yes = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    // A non-blocking connect normally reports WSAEWOULDBLOCK while the handshake goes on; any
    // other error is final.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0
        && ::WSAGetLastError() != WSAEWOULDBLOCK) {
        error = SocketError(::WSAGetLastError());
        Disconnect();
        return false;
    }
    // Starts as a time-out, so a connect that neither completes nor reports an error within
    // kConnectTimeoutMs fails as WSAETIMEDOUT.
    int result = WSAETIMEDOUT;
    int length = sizeof result;
    if (WaitFor(s, POLLWRNORM, SteadyMs() + kConnectTimeoutMs)) {
        // Writable means the handshake ended; SO_ERROR then tells whether it succeeded (0) or how
        // it failed.
        result = 0;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length);
    } else {
        // A refused connection shows as an error event, not as writable.
        int pending = 0;
        length = sizeof pending;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) == 0 && pending != 0)
            result = pending;
    }
    if (result != 0) {
        error = SocketError(result);
        Disconnect();
        return false;
    }
    return true;
}

void HartIpWinsockChannel::Disconnect()
{
    if (socket_ != INVALID_SOCKET)
        ::closesocket(static_cast<SOCKET>(socket_));
    socket_ = INVALID_SOCKET;
    // Drops any partial TCP message, so the next connection does not start with stale bytes.
    input_.clear();
}

bool HartIpWinsockChannel::Send(std::span<const std::uint8_t> message)
{
    if (socket_ == INVALID_SOCKET)
        return false;
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = serverAddress_;
    server.sin_port = serverPort_;
    // For TCP the address is null and its length 0, so sendto acts as send on the connected
    // socket. A partial write counts as failure and is not retried.
    const int n = ::sendto(static_cast<SOCKET>(socket_), reinterpret_cast<const char*>(message.data()),
        static_cast<int>(message.size()), 0, tcp_ ? nullptr : reinterpret_cast<const sockaddr*>(&server),
        tcp_ ? 0 : sizeof server);
    return n == static_cast<int>(message.size());
}

HartIpChannel::Received HartIpWinsockChannel::Receive(double timeoutMs, std::vector<std::uint8_t>& message)
{
    // One deadline for every wait in the loop, so retries after stray datagrams or interrupted
    // reads never extend the total. A negative timeout is taken as 0.
    const double until = SteadyMs() + std::max(0.0, timeoutMs);
    if (socket_ == INVALID_SOCKET) {
        // Nothing can come, but the caller's wait still takes its time (never a busy loop).
        ::Sleep(static_cast<DWORD>(std::ceil(std::max(0.0, timeoutMs))));
        return Received::Closed;
    }
    for (;;) {
        if (tcp_) {
            // Bytes already buffered are parsed first: an earlier read may have brought more than
            // one message, and that message is returned without waiting.
            hartip::Message m;
            std::size_t used = 0;
            const auto result = hartip::ReadMessage(input_, m, used);
            if (result == hartip::ReadResult::Complete) {
                // used is the message's byte count; any bytes after it stay buffered for the next
                // call.
                message.assign(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
                input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
                return Received::Message;
            }
            if (result == hartip::ReadResult::Malformed) {
                Disconnect(); // no message boundary can be found again in this stream
                return Received::Unreadable;
            }
        }
        const SOCKET s = static_cast<SOCKET>(socket_);
        if (!WaitFor(s, POLLRDNORM, until))
            return Received::Timeout;
        char buffer[2048];
        sockaddr_in from {};
        int length = sizeof from;
        const int n = ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        const int error = n < 0 ? ::WSAGetLastError() : 0;
        // Over UDP a reset is ignored here too, in case disabling SIO_UDP_CONNRESET in Connect did
        // not take.
        if (n < 0 && (error == WSAEWOULDBLOCK || error == WSAEINTR || (!tcp_ && error == WSAECONNRESET)))
            continue;
        if (tcp_) {
            // 0 is an orderly close by the peer and a negative value is any other error; both end
            // the connection.
            if (n <= 0) {
                Disconnect();
                return Received::Closed;
            }
            input_.insert(
                input_.end(), reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + n);
            continue;
        }
        // Over UDP, only the server's host, and a new port of it only while following.
        if (n < 0 || from.sin_addr.s_addr != serverAddress_)
            continue;
        // A reply from a different port of the server's host is accepted only while following_.
        // Once it is accepted, later Sends go to that port.
        if (from.sin_port != serverPort_) {
            if (!following_)
                continue;
            serverPort_ = from.sin_port;
        }
        message.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + n);
        return Received::Message;
    }
}

} // namespace lw
