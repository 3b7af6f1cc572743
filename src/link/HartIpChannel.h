#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lw {

// Whole HART-IP messages to and from one server: UDP or TCP sockets in the program, a scripted
// server in tests. Waits are on the link's clock.
class HartIpChannel {
public:
    // Unreadable: a TCP stream held a malformed message; the connection has been dropped, as
    // no message boundary can be found in it again.
    enum class Received { Message, Timeout, Closed, Unreadable };

    virtual ~HartIpChannel() = default;
    // False with the reason in `error` when the server cannot be reached.
    virtual bool Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error) = 0;
    virtual void Disconnect() = 0;
    // One message in one send.
    virtual bool Send(std::span<const std::uint8_t> message) = 0;
    // The next message (a datagram, or one message cut from the stream by its byte count) within
    // timeoutMs. Closed when a TCP server closed the connection or its stream cannot be read;
    // without a connection, Closed only once timeoutMs has passed (a wait is never a busy loop).
    virtual Received Receive(double timeoutMs, std::vector<std::uint8_t>& message) = 0;
    // Over UDP, answers from another port of the server's host are taken, and that port becomes
    // the session's (a server may answer the Session Initiate from a new port).
    virtual void FollowServerPort(bool follow) = 0;
};

} // namespace lw
