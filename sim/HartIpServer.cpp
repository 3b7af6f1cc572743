/*
 * Runs the HART-IP gateway side of the simulator on the loopback: sessions arrive as UDP initiates
 * on the shared socket, each of which moves to its own connected socket, or as TCP connections,
 * and every message is an 8-byte header plus body. Requests are handled by Handle; PDUs go through
 * Forward, which feeds the bytes to the TransmitterLine with line timing and parses its answers
 * back into frames. Outgoing messages wait in out_, keyed by due time. Run's ppoll loop sleeps
 * until the earliest queued send, session expiry or burst, then expires sessions, publishes bursts
 * and flushes due messages. Drop destroys a Session, so code that may drop one looks it up again
 * by id afterwards.
 */
#include "HartIpServer.h"

#include "Format.h"
#include "FrameParser.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lw {

namespace {

// The header holds version, message type, message id, status, a big-endian sequence number and a
// big-endian byte count that includes these eight bytes.
constexpr std::size_t kHeaderBytes = 8;
// Receive buffers are one byte larger than this, so a longer datagram reads as more than
// kLongestMessage bytes instead of being cut exactly to it.
constexpr std::size_t kLongestMessage = 1024;
// Message types (header byte 1), then message ids (header byte 2), as they appear on the wire.
constexpr std::uint8_t kRequest = 0, kResponse = 1, kPublish = 2, kError = 3;
constexpr std::uint8_t kInitiate = 0, kClose = 1, kKeepAlive = 2, kPdu = 3;
// Pending TCP connections and sessions together never hold more descriptors than this.
constexpr int kMaxConnections = 2 * HartIpServer::kMaxSessions;

// Absolute monotonic time, so Now subtracts origin_ to make every time relative to the server's
// construction.
double MonotonicMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// After a bind to port 0, this reads back the number the kernel chose.
std::uint16_t BoundPort(int fd)
{
    sockaddr_in a {};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

} // namespace

struct HartIpServer::Header {
    std::uint8_t version = 0;
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t status = 0;
    std::uint16_t sequence = 0;
    std::uint16_t byteCount = 0;

    // From the first eight bytes.
    static Header From(const std::uint8_t* b)
    {
        // Bytes 4 and 5 give the sequence and bytes 6 and 7 the count. For example, 00 0D gives
        // 13: a header plus a 5-byte initiate body.
        return Header { b[0], b[1], b[2], b[3], static_cast<std::uint16_t>(b[4] << 8 | b[5]),
            static_cast<std::uint16_t>(b[6] << 8 | b[7]) };
    }
    // A count below 8 would not cover its own header, and the TCP loop, which erases byteCount
    // bytes per message, could then consume nothing and never advance.
    bool CountInRange() const { return byteCount >= kHeaderBytes && byteCount <= kLongestMessage; }
};

// lastMs is when the session last received bytes. Together with timerMs it sets the expiry.
// publishSequence numbers publish messages separately from the client's request sequences.
struct HartIpServer::Session {
    int id = 0;
    int fd = -1;
    bool tcp = false;
    bool open = false; // initiated
    sockaddr_in peer {}; // UDP: the client
    double lastMs = 0;
    std::uint32_t timerMs = 0;
    std::uint16_t publishSequence = 0;
    std::vector<std::uint8_t> input; // TCP: bytes not yet a whole message
};

HartIpServer::HartIpServer(TransmitterLine& line, bool answerAtOnce, std::function<void(const std::string&)> say)
    : line_(line)
    , answerAtOnce_(answerAtOnce)
    , say_(std::move(say))
    , origin_(MonotonicMs())
{
}

// Every session in the map owns its descriptor. The refusal session given udp_ in ReadMainUdp is
// never stored, so udp_ is closed only once.
HartIpServer::~HartIpServer()
{
    for (auto& [id, s] : sessions_)
        ::close(s->fd);
    if (udp_ >= 0)
        ::close(udp_);
    if (tcp_ >= 0)
        ::close(tcp_);
}

double HartIpServer::Now() const
{
    return MonotonicMs() - origin_;
}

void HartIpServer::Trace(const std::string& line)
{
    // Lines are prefixed with milliseconds since construction, e.g. "    1234.5 ms ...".
    if (say_)
        say_(Format("%10.1f ms %s", Now(), line.c_str()));
}

// With port 0, TCP takes an ephemeral number and UDP tries the same one. If UDP is already taken
// there, both sockets are closed and the pair is tried again, up to 20 times. An explicit port
// fails on the first clash.
bool HartIpServer::Open(std::uint16_t port, std::string& error)
{
    // With port 0 the TCP side picks the number and UDP takes the same; a clash is retried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a = Loopback(port);
        if (tcp_ < 0 || udp_ < 0 || ::bind(tcp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(tcp_, kMaxConnections) != 0) {
            error = Format("cannot serve TCP on 127.0.0.1:%u: %s", static_cast<unsigned>(port), std::strerror(errno));
            return false;
        }
        // UDP is bound to the exact number the TCP listener received.
        a = Loopback(BoundPort(tcp_));
        if (::bind(udp_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            port_ = BoundPort(tcp_);
            return true;
        }
        error = Format(
            "cannot serve UDP on 127.0.0.1:%u: %s", static_cast<unsigned>(ntohs(a.sin_port)), std::strerror(errno));
        ::close(tcp_);
        ::close(udp_);
        tcp_ = udp_ = -1;
        if (port != 0)
            return false;
    }
    return false;
}

// Only initiated sessions count toward kMaxSessions. Uninitiated TCP connections are limited
// separately, by kMaxConnections in AcceptTcp.
int HartIpServer::OpenSessions() const
{
    return static_cast<int>(
        std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) { return e.second->open; }));
}

void HartIpServer::Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop)
{
    while (!stop) {
        const double now = Now();
        // Index 0 is UDP and 1 is the listener; sessions follow from index 2 in ids order. ids is
        // a snapshot because a handler may drop sessions, so each one is looked up again.
        std::vector<pollfd> fds { { udp_, POLLIN, 0 }, { tcp_, POLLIN, 0 } };
        std::vector<int> ids;
        for (const auto& [id, s] : sessions_) {
            fds.push_back({ s->fd, POLLIN, 0 });
            ids.push_back(id);
        }
        const double deadline = NextDeadline(now);
        timespec timeout {};
        const bool idle = deadline == std::numeric_limits<double>::infinity();
        if (!idle) {
            // For example, a deadline 12.5 ms away gives {0 s, 12500000 ns}. An infinite deadline
            // passes no timeout, and ppoll waits only for descriptors or a signal.
            const auto ns = static_cast<long long>(std::max(0.0, deadline - now) * 1e6);
            timeout = { static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL) };
        }
        // waitMask unblocks the stop signals only during this wait, so a stop cannot arrive
        // unnoticed between the check of stop and the sleep.
        const int ready = ::ppoll(fds.data(), fds.size(), idle ? nullptr : &timeout, &waitMask);
        if (stop)
            break;
        if (ready > 0) {
            if (fds[0].revents & POLLIN)
                ReadMainUdp();
            if (fds[1].revents & POLLIN)
                AcceptTcp();
            // Any revents counts, including POLLHUP or POLLERR, so recv sees the end or the error
            // and the session is dropped.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (fds[i + 2].revents != 0)
                    if (auto it = sessions_.find(ids[i]); it != sessions_.end())
                        ReadSession(*it->second);
        }
        const double after = Now();
        // Expired sessions go silently.
        std::vector<int> expired;
        // Expired ids are collected first because Drop erases from the map. For example, lastMs
        // 1000 with timer 500 expires once after reaches 1500.
        for (const auto& [id, s] : sessions_)
            if (after - s->lastMs >= s->timerMs)
                expired.push_back(id);
        for (int id : expired)
            Drop(id, "inactivity timer expired");
        // With no open session a due burst stays untaken; NextDeadline also ignores it then, so
        // the loop does not spin on it.
        if (OpenSessions() > 0)
            if (auto burst = line_.NextBurstMs(); burst && *burst <= after)
                Publish(line_.TakeBurst(after));
        SendDue(after);
    }
}

double HartIpServer::NextDeadline(double now) const
{
    double next = std::numeric_limits<double>::infinity();
    // out_ is ordered by due time, so its first entry is the earliest send.
    if (!out_.empty())
        next = out_.begin()->first;
    for (const auto& [id, s] : sessions_)
        next = std::min(next, s->lastMs + s->timerMs);
    if (OpenSessions() > 0)
        if (auto burst = line_.NextBurstMs())
            next = std::min(next, std::max(*burst, now));
    return next;
}

void HartIpServer::AcceptTcp()
{
    const int fd = ::accept4(tcp_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // sessions_.size() counts UDP and TCP sessions, open or not, so an excess connection is closed
    // at once.
    if (static_cast<int>(sessions_.size()) >= kMaxConnections) {
        ::close(fd);
        return;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto s = std::make_unique<Session>();
    s->id = nextId_++;
    s->fd = fd;
    s->tcp = true;
    s->lastMs = Now();
    // 5000 ms covers a connection that never initiates; Initiate replaces it.
    s->timerMs = kMinInactivityMs * 10; // until the client says how long
    Trace(Format("tcp session %d: connected", s->id));
    sessions_.emplace(s->id, std::move(s));
}

void HartIpServer::ReadMainUdp()
{
    std::uint8_t buffer[kLongestMessage + 1];
    sockaddr_in from {};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < static_cast<ssize_t>(kHeaderBytes))
        return;
    const Header h = Header::From(buffer);
    // Only a datagram whose length matches its count and that is an initiate request is answered
    // here; anything else is ignored.
    if (h.byteCount != n || h.type != kRequest || h.id != kInitiate)
        return; // only a session initiate is taken on the well-known port
    auto s = std::make_unique<Session>();
    s->id = nextId_++;
    s->peer = from;
    s->lastMs = Now();
    // A client address and port that already has an open UDP session is refused with status 16.
    // The answer goes from the shared socket through Send's sendto path, and the temporary Session
    // is then discarded.
    for (const auto& [id, other] : sessions_)
        if (other->open && !other->tcp && other->peer.sin_port == from.sin_port
            && other->peer.sin_addr.s_addr == from.sin_addr.s_addr) {
            s->fd = udp_; // answered from here, and forgotten
            Send(*s, kError, kInitiate, 16, h.sequence);
            return;
        }
    // The session's own socket, connected to the client: the answer comes from its port.
    s->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The session socket binds an ephemeral loopback port and connects to the client, so recv gets
    // only that client's datagrams and send needs no address.
    sockaddr_in a = Loopback(0);
    if (s->fd < 0 || ::bind(s->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::connect(s->fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        if (s->fd >= 0)
            ::close(s->fd);
        return;
    }
    // Initiate may refuse; in that case the session is not kept and its socket is closed.
    Initiate(*s, h, buffer + kHeaderBytes, static_cast<std::size_t>(n) - kHeaderBytes);
    if (s->open) {
        Trace(Format("udp session %d: from port %u on port %u", s->id, static_cast<unsigned>(ntohs(from.sin_port)),
            static_cast<unsigned>(BoundPort(s->fd))));
        sessions_.emplace(s->id, std::move(s));
    } else {
        ::close(s->fd);
    }
}

void HartIpServer::ReadSession(Session& s)
{
    const int id = s.id;
    std::uint8_t buffer[kLongestMessage + 1];
    const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        // EAGAIN and EINTR leave the session alone; end of stream or any other error drops it.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            Drop(id, "closed by the client");
        return;
    }
    s.lastMs = Now();
    if (!s.tcp) {
        const Header h = Header::From(buffer);
        // Each UDP datagram must be exactly one message; a short, overlong or rejected one drops
        // the session.
        if (n < static_cast<ssize_t>(kHeaderBytes) || h.byteCount != n
            || !Handle(s, h, buffer + kHeaderBytes, static_cast<std::size_t>(n) - kHeaderBytes))
            Drop(id, "malformed message");
        return;
    }
    // TCP bytes accumulate until whole messages form. For example, 20 buffered bytes whose first
    // count is 13 yield one message and leave 7 bytes waiting.
    s.input.insert(s.input.end(), buffer, buffer + n);
    while (s.input.size() >= kHeaderBytes) {
        const Header h = Header::From(s.input.data());
        if (!h.CountInRange()) {
            Drop(id, "malformed message");
            return;
        }
        if (s.input.size() < h.byteCount)
            return;
        const std::vector<std::uint8_t> body(s.input.begin() + kHeaderBytes, s.input.begin() + h.byteCount);
        s.input.erase(s.input.begin(), s.input.begin() + h.byteCount);
        if (!Handle(s, h, body.data(), body.size())) {
            Drop(id, "malformed message");
            return;
        }
        // A close message has Drop destroy s, so the map is checked before s.input is touched
        // again.
        if (sessions_.find(id) == sessions_.end())
            return; // closed by the message
    }
}

bool HartIpServer::Handle(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize)
{
    // Only requests with ids 0 to 3 are valid; anything else makes the caller drop the session.
    if (h.type != kRequest || h.id > kPdu)
        return false;
    if (h.id == kInitiate) {
        Initiate(s, h, body, bodySize);
        return true;
    }
    if (!s.open)
        return false; // nothing but an initiate before the session is open
    switch (h.id) {
    case kClose:
        Send(s, kResponse, kClose, 0, h.sequence);
        Drop(s.id, "closed");
        return true;
    case kKeepAlive:
        Send(s, kResponse, kKeepAlive, 0, h.sequence);
        return true;
    default:
        Forward(s, h, body, bodySize);
        return true;
    }
}

void HartIpServer::Initiate(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize)
{
    std::uint8_t status = 0;
    std::uint32_t timer = 0;
    // Checks run in this order, and the first failing one sets the status. A repeated initiate on
    // an open session gets status 16 and leaves the session open as it was.
    if (h.version != 1)
        status = 14;
    else if (s.open)
        status = 16;
    else if (bodySize < 5)
        status = 5;
    else if (body[0] > 1)
        status = 2;
    else if (OpenSessions() >= kMaxSessions)
        status = 15;
    else {
        // Body byte 0 is the master type (1 for primary) and bytes 1 to 4 are the big-endian
        // timer.
        timer = static_cast<std::uint32_t>(body[1]) << 24 | static_cast<std::uint32_t>(body[2]) << 16
            | static_cast<std::uint32_t>(body[3]) << 8 | body[4];
        const std::uint32_t allowed = std::clamp(timer, kMinInactivityMs, kMaxInactivityMs);
        // Status 8 still opens the session. For example, a request for 100 ms is set to 500 and
        // answered with status 8 and 500.
        if (allowed != timer)
            status = 8;
        timer = allowed;
    }
    if (status != 0 && status != 8) {
        Send(s, kError, kInitiate, status, h.sequence);
        Trace(Format("session %d: initiate refused, status %u", s.id, static_cast<unsigned>(status)));
        return;
    }
    s.open = true;
    s.timerMs = timer;
    // The answer echoes the request's first five bytes, with the timer bytes rewritten to the
    // value granted.
    std::vector<std::uint8_t> answer(body, body + 5);
    for (int i = 0; i < 4; ++i)
        answer[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(timer >> (24 - 8 * i));
    Send(s, kResponse, kInitiate, status, h.sequence, answer);
    Trace(Format("session %d: open, %s master, inactivity %u ms", s.id, body[0] == 1 ? "primary" : "secondary",
        static_cast<unsigned>(timer)));
}

bool HartIpServer::HandledByGateway(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize)
{
    // Two preambles are prepended because the parser needs at least two before a delimiter.
    std::vector<std::uint8_t> wire { 0xFF, 0xFF };
    wire.insert(wire.end(), body, body + bodySize);
    const auto frames = ParseFrames(wire);
    // Unless the body is exactly one STX frame with a good check byte, the request goes to the
    // line unchanged.
    if (frames.size() != 1 || frames[0].FrameKind() != HartFrame::Kind::Stx || !frames[0].checkOk)
        return false;
    const HartFrame& request = frames[0];
    if (!request.IsLong() && request.command != 0) {
        Trace(Format("session %d: short frame for command %u dropped", s.id, static_cast<unsigned>(request.command)));
        return true;
    }
    if (line_.Model().IsAddressedBy(request))
        return false;
    // Nobody there: after the wait on the line, the gateway reports a communication error from
    // the address asked for.
    std::vector<std::uint8_t> address = request.address;
    // Clearing 0x40 removes the burst bit from the first address byte of the answer.
    address[0] &= 0xBF;
    const std::uint8_t status[2] = { kNoInstrumentCommError, 0x00 };
    // The ACK delimiter keeps the request's address form: 0x86 for long, 0x06 for short.
    auto bytes = EncodeFrame(request.IsLong() ? 0x86 : 0x06, address, request.command, status);
    // For example, a 12-byte body gives a 14-byte wire, so the request takes 17 character times
    // before the gateway's wait begins.
    const double requestMs = static_cast<double>(wire.size() + 3) * LineTiming::kCharMs;
    const double now = Now();
    out_.emplace(answerAtOnce_ ? now : now + requestMs + kGatewayLineWaitMs,
        Outgoing { s.id, kResponse, h.sequence, std::move(bytes) });
    Trace(Format("session %d: no instrument at %s, communication error", s.id, HexBytes(request.address).c_str()));
    return true;
}

void HartIpServer::Forward(Session& s, const Header& h, const std::uint8_t* body, std::size_t bodySize)
{
    if (gatewayQuirks_ && HandledByGateway(s, h, body, bodySize))
        return;
    // The gateway puts the frame on the line with preambles at line speed (or at once).
    const double now = Now();
    // Five 0xFF preambles precede the body, and each byte reaches the line one character time
    // after the previous one.
    std::vector<std::uint8_t> wire(5 + bodySize, 0xFF);
    std::copy(body, body + bodySize, wire.begin() + 5);
    std::vector<Transmission> plan;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const double at = answerAtOnce_ ? now : now + static_cast<double>(i + 1) * LineTiming::kCharMs;
        for (auto& t : line_.Receive(wire[i], at))
            plan.push_back(std::move(t));
    }
    // And hears the line: each whole frame goes back when its last byte is in. A silence of
    // more than two characters inside a frame breaks it.
    FrameParser parser;
    // Starting at minus infinity makes the first transmission begin with a reset parser.
    double lastEnd = -std::numeric_limits<double>::infinity();
    for (const auto& t : plan) {
        if (t.startMs - lastEnd > 2.0 * LineTiming::kCharMs)
            parser.Reset();
        lastEnd = t.EndMs();
        for (std::size_t i = 0; i < t.bytes.size(); ++i) {
            auto frame = parser.Feed(t.bytes[i]);
            if (!frame)
                continue;
            auto bytes = EncodeFrame(frame->delimiter, frame->address, frame->command, frame->data);
            // EncodeFrame recomputes a correct check byte, so inverting it gives the client a
            // frame that still fails its check, as heard on the line.
            if (!frame->checkOk)
                bytes.back() ^= 0xFF;
            // A frame is due when its last byte ends. For example, a frame completed by byte index
            // 9 is due 10 character times after the transmission starts.
            const double due = answerAtOnce_ ? now : t.startMs + static_cast<double>(i + 1) * LineTiming::kCharMs;
            out_.emplace(due, Outgoing { s.id, kResponse, h.sequence, std::move(bytes) });
        }
    }
}

// Each frame of the burst goes to each open session as its own publish message, and each session's
// sequence advances per message, wrapping from 65535 to 0.
void HartIpServer::Publish(const Transmission& t)
{
    for (const auto& f : ParseFrames(t.bytes))
        for (auto& [id, s] : sessions_)
            if (s->open)
                out_.emplace(answerAtOnce_ ? t.startMs : t.EndMs(),
                    Outgoing {
                        id, kPublish, s->publishSequence++, EncodeFrame(f.delimiter, f.address, f.command, f.data) });
}

void HartIpServer::SendDue(double now)
{
    // Equal due times leave the multimap in insertion order, and a message for a session that has
    // gone is discarded.
    while (!out_.empty() && out_.begin()->first <= now) {
        const Outgoing o = std::move(out_.begin()->second);
        out_.erase(out_.begin());
        if (auto it = sessions_.find(o.session); it != sessions_.end())
            Send(*it->second, o.type, kPdu, 0, o.sequence, o.frame);
    }
}

void HartIpServer::Send(Session& s, std::uint8_t type, std::uint8_t id, std::uint8_t status, std::uint16_t sequence,
    const std::vector<std::uint8_t>& body)
{
    // The count covers header plus body and is written big-endian into header bytes 6 and 7.
    const auto count = static_cast<std::uint16_t>(kHeaderBytes + body.size());
    std::vector<std::uint8_t> m(count);
    const std::uint8_t header[kHeaderBytes] = { 1, type, id, status, static_cast<std::uint8_t>(sequence >> 8),
        static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count) };
    std::copy(std::begin(header), std::end(header), m.begin());
    std::copy(body.begin(), body.end(), m.begin() + kHeaderBytes);
    // One send per message; a UDP answer on the well-known port goes back to the sender.
    if (s.fd == udp_)
        ::sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&s.peer), sizeof s.peer);
    else
        ::send(s.fd, m.data(), m.size(), MSG_NOSIGNAL);
}

// Erasing destroys the Session through its unique_ptr, so any reference a caller still holds to it
// must not be used afterwards.
void HartIpServer::Drop(int id, const char* why)
{
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    Trace(Format("session %d: dropped, %s", id, why));
    ::close(it->second->fd);
    sessions_.erase(it);
}

} // namespace lw
