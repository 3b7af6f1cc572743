#include "HartIpPort.h"

#include "Format.h"
#include "FrameView.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

namespace lw {

using namespace hartip;

namespace {

constexpr const char* kUdpScheme = "hart-ip://";
constexpr const char* kTcpScheme = "hart-ip+tcp://";

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The response code of a reply frame (delimiter through check byte); none when the frame is too
// short to carry one, or when it is a communication-error byte.
std::optional<std::uint8_t> ResponseCode(std::span<const std::uint8_t> frame)
{
    const auto f = ParseFrame(frame);
    if (!f || f->CommunicationError())
        return std::nullopt;
    return f->ResponseCode();
}

// Why nothing more can come over the channel; `otherwise` for a time-out.
const char* ClosedWhy(HartIpChannel::Received received, const char* otherwise)
{
    switch (received) {
    case HartIpChannel::Received::Closed:
        return "the server closed the connection";
    case HartIpChannel::Received::Unreadable:
        return "the server sent a malformed message; the connection was dropped";
    default:
        return otherwise;
    }
}

bool AsksForRepeat(std::uint8_t code)
{
    return code == 32 || code == 33 || code == 34 || code == 36;
}

} // namespace

bool IsHartIpName(const std::string& name)
{
    return StartsWith(name, kUdpScheme) || StartsWith(name, kTcpScheme);
}

std::optional<HartIpAddress> ParseHartIpName(const std::string& name)
{
    HartIpAddress a;
    std::string rest;
    if (StartsWith(name, kTcpScheme)) {
        a.tcp = true;
        rest = name.substr(std::string(kTcpScheme).size());
    } else if (StartsWith(name, kUdpScheme)) {
        rest = name.substr(std::string(kUdpScheme).size());
    } else {
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const auto colon = rest.rfind(':');
    a.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        a.port = static_cast<std::uint16_t>(value);
    }
    if (a.host.empty() || a.host.find_first_of("/?# ") != std::string::npos)
        return std::nullopt;
    return a;
}

HartIpPort::HartIpPort(std::unique_ptr<HartIpChannel> channel, const Clock& clock, Keeping keeping)
    : channel_(std::move(channel))
    , clock_(clock)
    , keeping_(keeping)
{
}

HartIpPort::~HartIpPort()
{
    StopKeeper();
}

void HartIpPort::Log(const std::string& line)
{
    if (options_.log)
        options_.log(line);
}

void HartIpPort::Trace(std::span<const std::uint8_t> message)
{
    if (options_.sessionMessages)
        options_.sessionMessages(message);
}

double HartIpPort::ReplyTimeoutMs() const
{
    return replyTimeoutMs_;
}

double HartIpPort::OptionsReplyTimeoutMs() const
{
    return options_.replyTimeoutMs ? options_.replyTimeoutMs() : kDefaultReplyTimeoutMs;
}

void HartIpPort::ReadReplyTimeout()
{
    replyTimeoutMs_ = OptionsReplyTimeoutMs();
}

PortTiming HartIpPort::Timing() const
{
    // options_ changes only in Open, on the thread that calls this.
    return PortTiming::ReplyTimeout(OptionsReplyTimeoutMs());
}

bool HartIpPort::IsOpen() const
{
    const std::lock_guard lock(mutex_);
    return open_;
}

std::string HartIpPort::OpenError() const
{
    const std::lock_guard lock(mutex_);
    return openError_;
}

bool HartIpPort::Failed() const
{
    const std::lock_guard lock(mutex_);
    return open_ && connectionLost_;
}

void HartIpPort::SetInactivityMs(std::uint32_t ms)
{
    const std::lock_guard lock(mutex_);
    requestedInactivityMs_ = ms;
}

std::uint32_t HartIpPort::InactivityMs() const
{
    const std::lock_guard lock(mutex_);
    return inactivityMs_;
}

bool HartIpPort::SessionOpen() const
{
    const std::lock_guard lock(mutex_);
    return session_;
}

std::uint64_t HartIpPort::MalformedCount() const
{
    const std::lock_guard lock(mutex_);
    return malformed_;
}

bool HartIpPort::Open(const std::string& name, const PortOptions& options)
{
    StopKeeper();
    const std::lock_guard lock(mutex_);
    CloseSession();
    options_ = options;
    ReadReplyTimeout();
    openError_.clear();
    const auto address = ParseHartIpName(name);
    if (!address) {
        openError_ = "not a HART-IP address (hart-ip://HOST[:PORT] or hart-ip+tcp://HOST[:PORT])";
        return false;
    }
    address_ = *address;
    open_ = true;
    if (!Initiate()) {
        channel_->Disconnect();
        open_ = false;
        return false;
    }
    if (keeping_ == Keeping::OwnThread)
        StartKeeper();
    return true;
}

bool HartIpPort::Initiate()
{
    session_ = false;
    pending_.reset();
    repeatAtMs_.reset();
    keepAliveAwaited_ = false;
    // A new session starts on a new connection (TCP) or at the server's well-known port (UDP).
    channel_->Disconnect();
    if (!channel_->Connect(address_.host, address_.port, address_.tcp, openError_)) {
        connectionLost_ = true;
        return false;
    }
    channel_->FollowServerPort(true);
    const std::uint16_t sequence
        = SendMessage(MessageId::SessionInitiate, SessionInitiateBody(options_.primaryMaster, requestedInactivityMs_));
    const double until = clock_.NowMs() + ReplyTimeoutMs();
    for (;;) {
        const double left = until - clock_.NowMs();
        std::vector<std::uint8_t> bytes;
        const auto received = left > 0 ? channel_->Receive(left, bytes) : HartIpChannel::Received::Timeout;
        if (received != HartIpChannel::Received::Message) {
            channel_->FollowServerPort(false);
            connectionLost_ = received != HartIpChannel::Received::Timeout;
            openError_ = "HART-IP: " + std::string(ClosedWhy(received, "no answer to Session Initiate"));
            return false;
        }
        Message m;
        if (!ReadDatagram(bytes, m) || m.header.id != MessageId::SessionInitiate || m.header.sequence != sequence) {
            ++malformed_;
            continue;
        }
        Trace(bytes);
        channel_->FollowServerPort(false);
        if (!SessionOpened(m.header.status) || m.header.type == MessageType::Error
            || m.header.type == MessageType::Nak) {
            openError_ = "HART-IP session refused: " + SessionStatusText(m.header.status);
            connectionLost_ = true;
            return false;
        }
        // A session this side cannot hold is closed again at once, with the reason.
        const auto refuse = [this](const std::string& why) {
            SendMessage(MessageId::SessionClose);
            openError_ = "HART-IP session refused: " + why;
            connectionLost_ = true;
            return false;
        };
        if (m.header.version != kVersion)
            return refuse(Format("the server answers in version %u, this tool speaks version %u",
                unsigned { m.header.version }, unsigned { kVersion }));
        // The timer granted bounds the keep-alives: one shorter than asked for is kept (within
        // reason), one longer changes nothing, as keep-alives at half the asked-for timer also
        // keep the longer one.
        SessionParameters granted;
        const bool grantedRead = ReadSessionInitiateBody(m.body, granted) && granted.inactivityMs > 0;
        if (grantedRead && granted.inactivityMs < kMinInactivityMs)
            return refuse(Format("an inactivity timer of %u ms is too short to keep the session alive",
                static_cast<unsigned>(granted.inactivityMs)));
        inactivityMs_ = grantedRead ? std::min(granted.inactivityMs, requestedInactivityMs_) : requestedInactivityMs_;
        session_ = true;
        connectionLost_ = false;
        const std::string warning
            = m.header.status == kTimerSetToNearest ? ": " + SessionStatusText(m.header.status) : std::string();
        Log(Format("HART-IP session open with %s:%u (%s, %s master, inactivity timer %u ms)%s", address_.host.c_str(),
            static_cast<unsigned>(address_.port), address_.tcp ? "TCP" : "UDP",
            options_.primaryMaster ? "primary" : "secondary", static_cast<unsigned>(inactivityMs_), warning.c_str()));
        // The keeper's next keep-alive is due by this session's timer.
        keeperWake_.notify_all();
        return true;
    }
}

void HartIpPort::Close()
{
    // The close waits by the reply time-out last read: the owner of the options may be on its
    // way out.
    StopKeeper();
    const std::lock_guard lock(mutex_);
    CloseSession();
}

void HartIpPort::CloseSession()
{
    if (!open_)
        return;
    if (session_) {
        const std::uint16_t sequence = SendMessage(MessageId::SessionClose);
        // The answer is awaited briefly so the server hears the close before the socket goes.
        const double until = clock_.NowMs() + std::min(ReplyTimeoutMs(), 500.0);
        for (;;) {
            const double left = until - clock_.NowMs();
            std::vector<std::uint8_t> bytes;
            Message m;
            if (left <= 0 || channel_->Receive(left, bytes) != HartIpChannel::Received::Message)
                break;
            if (ReadDatagram(bytes, m) && m.header.id == MessageId::SessionClose && m.header.sequence == sequence) {
                Trace(bytes);
                break;
            }
        }
        Log("HART-IP session closed");
    }
    channel_->Disconnect();
    session_ = false;
    open_ = false;
    connectionLost_ = false;
    DropQueued();
    received_.clear();
    sent_.clear();
    pending_.reset();
}

std::uint16_t HartIpPort::SendMessage(MessageId id, std::span<const std::uint8_t> body)
{
    ++sequence_;
    auto message = Encode(MessageType::Request, id, 0, sequence_, body);
    lastSentMs_ = clock_.NowMs();
    const bool sent = channel_->Send(message);
    if (id == MessageId::KeepAlive)
        keepAliveAwaited_ = true;
    if (id != MessageId::TokenPassingPdu)
        Trace(message);
    else
        sent_ = sent ? std::move(message) : std::vector<std::uint8_t>();
    if (!sent && session_)
        SessionLost("the message could not be sent");
    return sequence_;
}

void HartIpPort::SessionLost(const std::string& why)
{
    if (!session_)
        return;
    session_ = false;
    pending_.reset();
    repeatAtMs_.reset();
    Log("*** HART-IP session lost: " + why);
}

int HartIpPort::Write(const std::uint8_t* data, std::size_t count)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return -1;
    ReadReplyTimeout();
    // A session idle past its timer (see Service), or a server silent since the last request,
    // may mean the server has dropped the session without a word: a new one is opened first.
    Service(clock_.NowMs());
    // A server also stays silent when no instrument answered, and then still holds the session:
    // over TCP it would have closed the connection, over UDP the old session is closed first so
    // that requests to empty addresses do not use up the server's sessions.
    if (!address_.tcp && session_ && pending_ && clock_.NowMs() - pendingSinceMs_ >= ReplyTimeoutMs()
        && lastHeardMs_ < pendingSinceMs_) {
        SendMessage(MessageId::SessionClose);
        SessionLost("no answer to the last request");
    }
    if (!session_ && !Initiate()) {
        Log("*** " + openError_);
        return -1;
    }
    const std::uint8_t* frame = data;
    const std::uint8_t* end = data + count;
    while (frame != end && *frame == 0xFF)
        ++frame;
    if (frame == end)
        return -1;
    pendingFrame_.assign(frame, end);
    DropQueued();
    pending_ = SendMessage(MessageId::TokenPassingPdu, pendingFrame_);
    pendingSinceMs_ = clock_.NowMs();
    repeatAtMs_.reset();
    return session_ ? static_cast<int>(count) : -1;
}

void HartIpPort::PurgeReceive()
{
    const std::lock_guard lock(mutex_);
    DropQueued();
}

bool HartIpPort::QueryStatus(PortStatus& status)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    ReadReplyTimeout();
    if (queue_.empty())
        Service(clock_.NowMs());
    status.bytesWaiting = static_cast<int>(queue_.size());
    status.errorFlags = 0;
    return true;
}

bool HartIpPort::ReadByte(std::uint8_t& byte)
{
    const std::lock_guard lock(mutex_);
    if (queue_.empty())
        return false;
    byte = queue_.front();
    queue_.pop_front();
    ++readTotal_;
    return true;
}

bool HartIpPort::WaitReadable(double timeoutMs)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    ReadReplyTimeout();
    const double until = clock_.NowMs() + std::max(0.0, timeoutMs);
    do
        Service(until);
    while (queue_.empty() && clock_.NowMs() < until);
    return !queue_.empty();
}

void HartIpPort::Service(double untilMs)
{
    for (;;) {
        const double now = clock_.NowMs();
        if (session_ && now - lastSentMs_ >= inactivityMs_)
            SessionLost("idle past the inactivity timer");
        if (session_ && now >= lastSentMs_ + inactivityMs_ / 2.0)
            SendMessage(MessageId::KeepAlive);
        if (session_ && repeatAtMs_ && now >= *repeatAtMs_) {
            repeatAtMs_.reset();
            pending_ = SendMessage(MessageId::TokenPassingPdu, pendingFrame_);
            // The link wrote the request once; its repeats are the session's own rows.
            if (const auto repeat = std::exchange(sent_, {}); !repeat.empty())
                Trace(repeat);
        }
        double wakeAt = untilMs;
        if (session_)
            wakeAt = std::min(wakeAt, lastSentMs_ + inactivityMs_ / 2.0);
        if (repeatAtMs_)
            wakeAt = std::min(wakeAt, *repeatAtMs_);
        std::vector<std::uint8_t> bytes;
        const auto received = channel_->Receive(std::max(0.0, wakeAt - now), bytes);
        if (received == HartIpChannel::Received::Closed || received == HartIpChannel::Received::Unreadable) {
            connectionLost_ = true;
            if (received == HartIpChannel::Received::Unreadable)
                ++malformed_;
            SessionLost(ClosedWhy(received, ""));
            // Nothing more will come: the wait runs out on the clock alone.
            return;
        }
        if (received == HartIpChannel::Received::Message) {
            Handle(bytes);
            if (!queue_.empty())
                return;
            continue;
        }
        if (clock_.NowMs() >= untilMs)
            return;
    }
}

void HartIpPort::Handle(const std::vector<std::uint8_t>& bytes)
{
    lastHeardMs_ = clock_.NowMs();
    Message m;
    if (!ReadDatagram(bytes, m) || m.header.version != kVersion) {
        ++malformed_;
        Log(Format("*** HART-IP: malformed message ignored (%zu bytes)", bytes.size()));
        return;
    }
    if (m.header.id != MessageId::TokenPassingPdu || m.header.type == MessageType::Error
        || m.header.type == MessageType::Nak)
        Trace(bytes);
    if (m.header.type == MessageType::Error || m.header.type == MessageType::Nak) {
        Log(Format("*** HART-IP: %s answered with error status %u%s", MessageIdName(m.header.id).c_str(),
            static_cast<unsigned>(m.header.status),
            m.header.id == MessageId::SessionInitiate ? (": " + SessionStatusText(m.header.status)).c_str() : ""));
        if (m.header.type == MessageType::Nak || m.header.id != MessageId::TokenPassingPdu) {
            connectionLost_ = true;
            SessionLost("the server refused a message");
        }
        return;
    }
    if (m.header.id == MessageId::KeepAlive)
        keepAliveAwaited_ = false;
    if (m.header.id != MessageId::TokenPassingPdu)
        return; // keep-alive and session answers carry nothing for the link
    if (m.header.type == MessageType::Publish) {
        Present(m.body, bytes);
        return;
    }
    if (m.header.type != MessageType::Response)
        return;
    if (!pending_ || *pending_ != m.header.sequence) {
        Trace(bytes);
        Log(Format("*** HART-IP: reply with sequence number %u ignored (awaiting %s)",
            static_cast<unsigned>(m.header.sequence),
            pending_ ? Format("%u", static_cast<unsigned>(*pending_)).c_str() : "none"));
        return;
    }
    const auto code = ResponseCode(m.body);
    if (code && AsksForRepeat(*code) && clock_.NowMs() + kDelayedRepeatMs < pendingSinceMs_ + ReplyTimeoutMs()) {
        Trace(bytes);
        Log(Format("HART-IP: response code %u, request repeated", static_cast<unsigned>(*code)));
        repeatAtMs_ = clock_.NowMs() + kDelayedRepeatMs;
        return;
    }
    // The request stays pending: the link judges whether this frame answers it, and the server
    // may send another (a gateway forwards every frame it hears for the request).
    Present(m.body, bytes);
}

void HartIpPort::Present(std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& message)
{
    if (queue_.size() + frame.size() + kPreambles > kMaxQueued)
        return;
    if (received_.size() == kMaxCarriersKept)
        received_.pop_front(); // nobody takes them: the oldest go
    received_.push_back({ readTotal_ + queue_.size(), message });
    queue_.insert(queue_.end(), kPreambles, 0xFF);
    queue_.insert(queue_.end(), frame.begin(), frame.end());
}

void HartIpPort::DropQueued()
{
    // A message partly read stays until it is taken: its bytes are in a reception already.
    while (!received_.empty() && received_.back().start >= readTotal_)
        received_.pop_back();
    queue_.clear();
}

std::vector<std::uint8_t> HartIpPort::TakeCarriers(Carried which)
{
    const std::lock_guard lock(mutex_);
    if (which == Carried::Sent)
        return std::exchange(sent_, {});
    std::vector<std::uint8_t> out;
    while (!received_.empty() && received_.front().start < readTotal_) {
        out.insert(out.end(), received_.front().message.begin(), received_.front().message.end());
        received_.pop_front();
    }
    return out;
}

void HartIpPort::KeepSessionAlive()
{
    const std::lock_guard lock(mutex_);
    if (open_)
        Service(clock_.NowMs());
}

double HartIpPort::NextKeeperWakeMs() const
{
    const double now = clock_.NowMs();
    if (!session_)
        return now + inactivityMs_ / 2.0; // a new session wakes it sooner
    double at = lastSentMs_ + inactivityMs_ / 2.0;
    if (keepAliveAwaited_)
        at = std::min(at, now + kKeeperAnswerPollMs);
    return at;
}

void HartIpPort::StartKeeper()
{
    stopKeeper_ = false;
    keeper_ = std::thread([this] { KeeperLoop(); });
}

void HartIpPort::StopKeeper()
{
    if (!keeper_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopKeeper_ = true;
    }
    keeperWake_.notify_all();
    keeper_.join();
}

void HartIpPort::KeeperLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopKeeper_) {
        // Between the link's calls, as their waits do: what has arrived is taken in (a
        // keep-alive's answer, a connection the server closed) and a due keep-alive goes out.
        if (open_)
            Service(clock_.NowMs());
        const double waitMs = std::max(0.0, NextKeeperWakeMs() - clock_.NowMs());
        keeperWake_.wait_for(lock, std::chrono::duration<double, std::milli>(waitMs));
    }
}

} // namespace lw
