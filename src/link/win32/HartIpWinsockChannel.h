#pragma once

#include "HartIpChannel.h"

#include <cstdint>
#include <vector>

namespace lw {

// HART-IP messages over Winsock: one UDP socket that takes answers from the server's host only
// (and from a new port of it while following), or one TCP connection whose stream is cut into
// messages by their byte counts. The same behaviour as the POSIX channel.
class HartIpWinsockChannel final : public HartIpChannel {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    HartIpWinsockChannel();
    ~HartIpWinsockChannel() override;
    HartIpWinsockChannel(const HartIpWinsockChannel&) = delete;
    HartIpWinsockChannel& operator=(const HartIpWinsockChannel&) = delete;

    bool Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error) override;
    void Disconnect() override;
    bool Send(std::span<const std::uint8_t> message) override;
    Received Receive(double timeoutMs, std::vector<std::uint8_t>& message) override;
    void FollowServerPort(bool follow) override { following_ = follow; }

private:
    std::uintptr_t socket_; // SOCKET; INVALID_SOCKET while disconnected
    bool started_ = false; // WSAStartup succeeded
    bool tcp_ = false;
    bool following_ = false;
    std::uint32_t serverAddress_ = 0; // network order
    std::uint16_t serverPort_ = 0; // network order
    std::vector<std::uint8_t> input_; // TCP: bytes not yet a whole message
};

} // namespace lw
