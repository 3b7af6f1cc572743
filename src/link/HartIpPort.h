#pragma once

#include "CarrierSource.h"
#include "Clock.h"
#include "HartIpChannel.h"
#include "HartIpMessage.h"
#include "LinkSettingLimits.h"
#include "SerialPort.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// A HART-IP session behind the serial port interface: Open initiates the session in the role
// and with the reply time-out of its options, Close closes it. A request written as preambles
// and frame goes out as a token-passing PDU; each reply and each published frame comes back as
// received bytes with preambles, as the frame decoder expects them on a line. Replies are taken
// only for the sequence number of the request just written; whether a reply answers the
// request (address, command) is the link's to judge. An exchange is timed by the reply
// time-out, never by line timers; the line controls do nothing.
// Keep-alives go out at half the inactivity timer: during the link's waits from those waits,
// between the link's calls from the port's keeper (see Keeping). A session that has gone
// (expired, closed by the server, or over UDP silent through a whole reply time-out, the old
// one then closed first) is opened again at the next write, over TCP on a new connection.
// The port has failed while the server has closed the connection, refused the session or ended
// it, and no new session could be opened since: the link then offers to open it again. Delayed
// responses (busy, delayed response initiated, running or conflict) are repeated within the
// reply time-out and logged. Every message exchanged is kept whole: those that carry the link's
// requests and replies are handed over with TakeCarriers, the rest (session messages, delayed
// responses and their repeats, stray replies) go to the session-message sink.
// The link's calls and the keeper take turns under one lock, so a keep-alive never goes out in
// the middle of a call; the sinks are called under that lock, from the link's thread or from the
// keeper's, one call at a time, and must not call the port.
class HartIpPort final : public SerialPort, public CarrierSource {
public:
    // Who keeps the session alive between the link's calls: a thread of the port's own that
    // wakes when a keep-alive is due (the program, on the steady clock), or whoever owns the
    // port, calling KeepSessionAlive (tests on a virtual clock, on which no thread can wait).
    enum class Keeping { OwnThread, ByCaller };

    static constexpr double kDefaultReplyTimeoutMs = kDefaultIpReplyTimeoutMs;
    static constexpr std::uint32_t kDefaultInactivityMs = 60000;
    // A server granting a shorter inactivity timer would need keep-alives faster than is sane.
    static constexpr std::uint32_t kMinInactivityMs = 500;
    static constexpr double kDelayedRepeatMs = 250.0; // pause before a delayed request is repeated
    static constexpr int kPreambles = 5;
    static constexpr std::size_t kMaxQueued = 4096; // received bytes kept unread at most

    // While a keep-alive's answer is awaited between the link's calls, the keeper looks for it
    // this often.
    static constexpr double kKeeperAnswerPollMs = 1000.0;

    HartIpPort(std::unique_ptr<HartIpChannel> channel, const Clock& clock, Keeping keeping = Keeping::ByCaller);
    ~HartIpPort() override;
    HartIpPort(const HartIpPort&) = delete;
    HartIpPort& operator=(const HartIpPort&) = delete;

    using SerialPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override;
    void Close() override;
    bool IsOpen() const override;
    std::string OpenError() const override;
    bool Failed() const override;
    void SetRts(bool) override { }
    void SetDtr(bool) override { }
    void PurgeReceive() override;
    bool QueryStatus(PortStatus& status) override;
    bool ReadByte(std::uint8_t& byte) override;
    int Write(const std::uint8_t* data, std::size_t count) override;
    bool WaitReadable(double timeoutMs) override;
    // The reply time-out of the options, as it is now.
    PortTiming Timing() const override;

    std::vector<std::uint8_t> TakeCarriers(Carried which) override;

    // What the keeper does when it wakes: takes in what has arrived and sends a keep-alive when
    // one is due. For ports kept ByCaller.
    void KeepSessionAlive();

    // The inactivity timer asked for at the next session initiate.
    void SetInactivityMs(std::uint32_t ms);
    std::uint32_t InactivityMs() const;
    bool SessionOpen() const;
    std::uint64_t MalformedCount() const;

private:
    // The calls below run with mutex_ held.
    double ReplyTimeoutMs() const;
    // The reply time-out the options give, or the default; on the link's thread only.
    double OptionsReplyTimeoutMs() const;
    // Takes the reply time-out of the options for the keeper to see; on the link's thread only.
    void ReadReplyTimeout();
    void CloseSession();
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
    // When the keeper next has something to do.
    double NextKeeperWakeMs() const;
    void StartKeeper();
    // Called without mutex_ held: the keeper takes it to finish.
    void StopKeeper();
    void KeeperLoop();

    std::unique_ptr<HartIpChannel> channel_;
    const Clock& clock_;
    const Keeping keeping_;
    mutable std::mutex mutex_;
    std::thread keeper_;
    std::condition_variable keeperWake_;
    bool stopKeeper_ = false;
    PortOptions options_;
    double replyTimeoutMs_ = kDefaultReplyTimeoutMs; // read from options_ on the link's thread
    bool keepAliveAwaited_ = false; // sent, and no answer taken in yet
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
