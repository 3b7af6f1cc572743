#pragma once

#include "TransmitterLine.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lw {

// hart-sim's HART-IP face: the instrument behind a gateway on 127.0.0.1, over UDP and TCP on
// one port number. Each UDP session moves to a socket of its own, answering the Session
// Initiate from there; a TCP connection is a session once initiated. Sessions are bounded in
// number and dropped silently when their inactivity timer runs out or a message is malformed.
// Token-passing requests go to the transmitter line with their line time, and each frame the
// line sends back goes to the session when the gateway would have heard it whole; burst frames
// are published to every session. The header is read with this file's own code, not the tool's.
//
// With the gateway quirks on, the server behaves as gateways met in the field do:
// - A short-frame request for any command other than 0 is dropped unanswered: such gateways
//   know their instruments by long address once command 0 has found them, so a client must
//   change to the long address after command 0 (and times out if it does not).
// - A request to an address where no instrument is (a short frame to an empty polling address,
//   a long frame to an unknown long address) is answered, after the time the line would have
//   been waited on, with an ACK from that address and command carrying a communication error
//   (kNoInstrumentCommError: bit 7 with the check byte flag) and a zero second status byte,
//   rather than with silence.
// Requests with a bad check byte, and frames that are no request, go to the line as always.
class HartIpServer {
public:
    static constexpr int kMaxSessions = 4;
    // The inactivity timers a client may ask for; others are set to the nearest (status 8).
    static constexpr std::uint32_t kMinInactivityMs = 500;
    static constexpr std::uint32_t kMaxInactivityMs = 3600000;

    // The first status byte of the answer to an address where no instrument is.
    static constexpr std::uint8_t kNoInstrumentCommError = 0x88;
    // How long a gateway waits on its line for an answer before it gives up.
    static constexpr double kGatewayLineWaitMs = 300.0;

    // answerAtOnce: no line time on either side, no turnaround.
    HartIpServer(TransmitterLine& line, bool answerAtOnce, std::function<void(const std::string&)> say);
    // The field gateways' habits described above; off by default.
    void SetGatewayQuirks(bool on) { gatewayQuirks_ = on; }
    ~HartIpServer();
    HartIpServer(const HartIpServer&) = delete;
    HartIpServer& operator=(const HartIpServer&) = delete;

    // Binds UDP and TCP on 127.0.0.1:port (0 picks a free number, the same for both).
    bool Open(std::uint16_t port, std::string& error);
    std::uint16_t Port() const { return port_; }

    // Serves until `stop` is set; signals in waitMask's complement interrupt the wait.
    void Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop);

private:
    struct Session;
    struct Header;

    double Now() const;
    void AcceptTcp();
    void ReadMainUdp();
    void ReadSession(Session& s);
    // Handles one message; false when the session must be dropped.
    bool Handle(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize);
    void Initiate(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize);
    void Forward(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize);
    // With the gateway quirks: answers or drops a request the line does not get; false when the
    // line gets it.
    bool HandledByGateway(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize);
    void Send(Session& s, std::uint8_t type, std::uint8_t id, std::uint8_t status, std::uint16_t sequence,
        const std::vector<std::uint8_t>& body = {});
    void Drop(int id, const char* why);
    int OpenSessions() const;
    void Publish(const Transmission& t);
    void SendDue(double now);
    double NextDeadline(double now) const;
    void Trace(const std::string& line);

    TransmitterLine& line_;
    bool answerAtOnce_ = false;
    bool gatewayQuirks_ = false;
    std::function<void(const std::string&)> say_;
    int udp_ = -1;
    int tcp_ = -1;
    std::uint16_t port_ = 0;
    double origin_ = 0;
    int nextId_ = 1;
    std::map<int, std::unique_ptr<Session>> sessions_;
    struct Outgoing {
        int session = 0;
        std::uint8_t type = 1;
        std::uint16_t sequence = 0;
        std::vector<std::uint8_t> frame;
    };
    std::multimap<double, Outgoing> out_; // due time -> frame for a session
};

} // namespace lw
