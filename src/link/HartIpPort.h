#pragma once

#include "Clock.h"
#include "HartIpChannel.h"
#include "HartIpMessage.h"
#include "LinkSettingLimits.h"
#include "SerialPort.h"

#include <deque>
#include <memory>
#include <optional>

namespace lw {

// Where a port name "hart-ip://HOST[:PORT]" (UDP) or "hart-ip+tcp://HOST[:PORT]" points.
struct HartIpAddress {
    std::string host;
    std::uint16_t port = hartip::kDefaultPort;
    bool tcp = false;
};
// True for names of that form, whether or not they are well made.
bool IsHartIpName(const std::string& name);
std::optional<HartIpAddress> ParseHartIpName(const std::string& name);

// A HART-IP session behind the serial port interface: Open initiates the session, Close closes
// it. A request written as preambles and frame goes out as a token-passing PDU; each reply and
// each published frame comes back as received bytes with preambles, as the frame decoder
// expects them on a line. Replies are taken only for the sequence number of the request just
// written; whether a reply answers the request (address, command) is the link's to judge.
// Keep-alives go out at half the inactivity timer while the port is used; a session that has
// gone (expired, closed by the server, or over UDP silent through a whole reply time-out, the
// old one then closed first) is opened again at the next write, over TCP on a new connection.
// The port has failed while the server has closed the connection, refused the session or ended
// it, and no new session could be opened since: the link then offers to open it again. Delayed responses (busy, delayed
// response initiated, running or conflict) are repeated within the reply time-out and logged.
// Every message exchanged is kept whole: those that carry the link's requests and replies are
// handed over with TakeCarriers, the rest (session messages, delayed responses and their
// repeats, stray replies) go to the session trace.
class HartIpPort final : public SerialPort {
public:
    static constexpr double kDefaultReplyTimeoutMs = kDefaultIpReplyTimeoutMs;
    static constexpr std::uint32_t kDefaultInactivityMs = 60000;
    // A server granting a shorter inactivity timer would need keep-alives faster than is sane.
    static constexpr std::uint32_t kMinInactivityMs = 500;
    static constexpr double kDelayedRepeatMs = 250.0; // pause before a delayed request is repeated
    static constexpr int kPreambles = 5;
    static constexpr std::size_t kMaxQueued = 4096; // received bytes kept unread at most

    HartIpPort(std::unique_ptr<HartIpChannel> channel, const Clock& clock);

    bool Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    std::string OpenError() const override { return openError_; }
    bool Failed() const override { return open_ && connectionLost_; }
    void SetRts(bool) override { }
    void SetDtr(bool) override { }
    void PurgeReceive() override { DropQueued(); }
    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    int Write(const std::uint8_t* data, std::size_t count) override;
    bool WaitReadable(double timeoutMs) override;

    void SetMasterRole(bool primary) override { primaryMaster_ = primary; }
    void SetSessionLog(std::function<void(const std::string&)> log) override { log_ = std::move(log); }
    void SetSessionTrace(std::function<void(std::span<const std::uint8_t>)> trace) override
    {
        trace_ = std::move(trace);
    }
    std::optional<double> ReplyTimeoutMs() const override { return replyTimeoutMs_; }
    std::vector<std::uint8_t> TakeCarriers(Carried which) override;

    void SetReplyTimeoutMs(double ms) override { replyTimeoutMs_ = ms; }
    void SetInactivityMs(std::uint32_t ms) { requestedInactivityMs_ = ms; }
    std::uint32_t InactivityMs() const { return inactivityMs_; }
    bool SessionOpen() const { return session_; }
    std::uint64_t MalformedCount() const { return malformed_; }

private:
    bool Initiate();
    std::uint16_t SendMessage(hartip::MessageId id, std::span<const std::uint8_t> body = {});
    // Takes what has arrived, waiting at most until untilMs; keeps the session alive.
    void Service(double untilMs);
    void Handle(const std::vector<std::uint8_t>& bytes);
    // Queues a received frame for the link, as a line would deliver it; message carried it.
    void Present(std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& message);
    // Forgets the bytes not yet read, and the messages that carried only those.
    void DropQueued();
    void Log(const std::string& line);
    void Trace(std::span<const std::uint8_t> message);
    void SessionLost(const std::string& why);

    std::unique_ptr<HartIpChannel> channel_;
    const Clock& clock_;
    std::function<void(const std::string&)> log_;
    std::function<void(std::span<const std::uint8_t>)> trace_;
    bool primaryMaster_ = true;
    double replyTimeoutMs_ = kDefaultReplyTimeoutMs;
    std::uint32_t requestedInactivityMs_ = kDefaultInactivityMs;
    std::uint32_t inactivityMs_ = kDefaultInactivityMs;
    bool open_ = false;
    bool session_ = false;
    bool connectionLost_ = false; // closed, refused or ended by the server; no session since
    std::string openError_;
    HartIpAddress address_;
    std::uint16_t sequence_ = 0; // of the last message sent
    double lastSentMs_ = 0;
    double lastHeardMs_ = 0; // when the server last sent anything
    // The request awaiting its reply.
    std::optional<std::uint16_t> pending_;
    std::vector<std::uint8_t> pendingFrame_;
    double pendingSinceMs_ = 0;
    std::optional<double> repeatAtMs_; // a delayed request goes out again then
    std::deque<std::uint8_t> queue_;
    // The messages behind the queue, by where their bytes start in the count of bytes ever
    // queued (those read, readTotal_, and those still in queue_).
    struct QueuedMessage {
        std::uint64_t start = 0;
        std::vector<std::uint8_t> message;
    };
    static constexpr std::size_t kMaxCarriersKept = 256;
    std::deque<QueuedMessage> received_;
    std::uint64_t readTotal_ = 0;
    std::vector<std::uint8_t> sent_; // the message that carried the last request written
    std::uint64_t malformed_ = 0;
};

} // namespace lw
