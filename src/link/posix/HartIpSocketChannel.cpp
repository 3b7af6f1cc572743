/*
 * Carries HART-IP messages over one IPv4 socket, UDP or TCP as chosen at Connect. Connect resolves
 * the host, opens a non-blocking socket and, for TCP, waits up to kConnectTimeoutMs for the
 * connection to finish. Send writes one message whole, and Receive waits until a deadline for one
 * message. Over TCP, received bytes collect in input_ and hartip::ReadMessage cuts whole messages
 * off its front. Over UDP each datagram is one message, taken only from the server's address, or
 * from a new port of it while following, and that port then becomes where sends go.
 */
#include "HartIpSocketChannel.h"

#include "HartIpMessage.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lw {

namespace {

double SteadyMs()
{
    // Milliseconds on the steady clock, which never jumps with wall-clock changes, so deadlines
    // built from it stay valid.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits for `events` on fd until untilMs (steady clock); true when ready.
bool WaitFor(int fd, short events, double untilMs)
{
    for (;;) {
        const double left = untilMs - SteadyMs();
        // With fd -1 poll ignores the entry, so the call only sleeps until the deadline; Receive
        // relies on that when there is no socket.
        pollfd p { fd, events, 0 };
        // The time left is rounded up, so 0.3 ms polls for 1 ms rather than 0, and a deadline
        // already past still polls once without blocking.
        const int ready = ::poll(&p, 1, left <= 0 ? 0 : static_cast<int>(std::ceil(left)));
        if (ready > 0)
            return true;
        // A signal (EINTR) restarts the wait with whatever time is left; a timeout or any other
        // error reports not ready.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool HartIpSocketChannel::Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error)
{
    // Drops any earlier socket and buffered TCP bytes first, so Connect can be called again on a
    // used channel.
    Disconnect();
    tcp_ = tcp;
    addrinfo hints {};
    // Only IPv4 is resolved, which matches the sockaddr_in kept in server_ and the memcpy of its
    // size below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || found == nullptr) {
        error = host + ": " + ::gai_strerror(rc);
        return false;
    }
    std::memcpy(&server_, found->ai_addr, sizeof server_);
    ::freeaddrinfo(found);
    // getaddrinfo was given no service, so the port is set here, in network byte order.
    server_.sin_port = htons(port);

    fd_ = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    // UDP needs no connection: each send names server_, and Receive filters incoming datagrams
    // against it.
    if (!tcp)
        return true;
    // TCP_NODELAY sends each small request at once instead of holding it back to be combined; a
    // failure to set it is ignored.
    const int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // The socket is non-blocking, so connect normally answers EINPROGRESS and finishes in the
    // background.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) != 0 && errno != EINPROGRESS) {
        error = std::strerror(errno);
        Disconnect();
        return false;
    }
    // Starts as ETIMEDOUT so that a socket that never becomes writable in time reports a timeout;
    // otherwise SO_ERROR replaces it with 0 or the reason the connection failed.
    int result = ETIMEDOUT;
    socklen_t length = sizeof result;
    if (WaitFor(fd_, POLLOUT, SteadyMs() + kConnectTimeoutMs))
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &length);
    if (result != 0) {
        error = std::strerror(result);
        Disconnect();
        return false;
    }
    return true;
}

void HartIpSocketChannel::Disconnect()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    input_.clear();
}

bool HartIpSocketChannel::Send(std::span<const std::uint8_t> message)
{
    if (fd_ < 0)
        return false;
    // MSG_NOSIGNAL turns a send to a closed TCP peer into an error result instead of SIGPIPE; over
    // UDP the address is server_, whose port following may have changed.
    const ssize_t n = ::sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL,
        tcp_ ? nullptr : reinterpret_cast<const sockaddr*>(&server_), tcp_ ? 0 : sizeof server_);
    // A short send counts as a failure, like an error; the caller never gets a partial count.
    return n == static_cast<ssize_t>(message.size());
}

HartIpChannel::Received HartIpSocketChannel::Receive(double timeoutMs, std::vector<std::uint8_t>& message)
{
    // One deadline covers the whole call, so retries after EINTR, EAGAIN or partial TCP reads
    // never extend it; a negative timeout means a single check.
    const double until = SteadyMs() + std::max(0.0, timeoutMs);
    if (fd_ < 0) {
        // Nothing can come, but the caller's wait still takes its time: returning at once would
        // turn every wait on a closed connection into a busy loop.
        WaitFor(-1, 0, until);
        return Received::Closed;
    }
    for (;;) {
        // Bytes already buffered may hold a whole message, so they are tried before waiting on the
        // socket.
        if (tcp_) {
            hartip::Message m;
            std::size_t used = 0;
            const auto result = hartip::ReadMessage(input_, m, used);
            if (result == hartip::ReadResult::Complete) {
                // Only the used bytes leave the buffer. For example, 30 buffered bytes with used =
                // 24 give a 24-byte message and keep 6 for the next message.
                message.assign(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
                input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
                return Received::Message;
            }
            if (result == hartip::ReadResult::Malformed) {
                Disconnect(); // no message boundary can be found again in this stream
                return Received::Unreadable;
            }
        }
        if (!WaitFor(fd_, POLLIN, until))
            return Received::Timeout;
        // Over TCP, bytes beyond this buffer stay in the socket for the next pass of the loop.
        std::uint8_t buffer[2048];
        sockaddr_in from {};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Readiness may still yield EAGAIN on a non-blocking socket; the loop goes back to waiting
        // with the same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (tcp_) {
            // Zero bytes means the TCP peer closed, and a read error ends the connection as well.
            if (n <= 0) {
                Disconnect();
                return Received::Closed;
            }
            input_.insert(input_.end(), buffer, buffer + n);
            // Loops back to try cutting a message from the grown buffer.
            continue;
        }
        // Over UDP, only the server's host, and a new port of it only while following.
        if (n < 0 || from.sin_addr.s_addr != server_.sin_addr.s_addr)
            continue;
        if (from.sin_port != server_.sin_port) {
            if (!following_)
                continue;
            // While following, the new port becomes the target of later sends, so the session
            // moves to it.
            server_.sin_port = from.sin_port;
        }
        message.assign(buffer, buffer + n);
        return Received::Message;
    }
}

} // namespace lw
