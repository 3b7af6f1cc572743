#pragma once

#include "HartIpChannel.h"

#include <netinet/in.h>

namespace lw {

// HART-IP messages over POSIX sockets: one UDP socket that takes answers from the server's
// host only (and from a new port of it while following), or one TCP connection whose stream
// is cut into messages by their byte counts.
class HartIpSocketChannel final : public HartIpChannel {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    ~HartIpSocketChannel() override { Disconnect(); }
    bool Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error) override;
    void Disconnect() override;
    bool Send(std::span<const std::uint8_t> message) override;
    Received Receive(double timeoutMs, std::vector<std::uint8_t>& message) override;
    void FollowServerPort(bool follow) override { following_ = follow; }

private:
    int fd_ = -1;
    bool tcp_ = false;
    bool following_ = false;
    sockaddr_in server_ {};
    std::vector<std::uint8_t> input_; // TCP: bytes not yet a whole message
};

} // namespace lw
