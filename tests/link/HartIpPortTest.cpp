// The HART-IP session behind the port interface, on virtual time, against a scripted server.
#include "HartIpPort.h"
#include "Link.h"
#include "LinkTestSupport.h"
#include "TraceDecoder.h"

#include <gtest/gtest.h>

#include <map>

namespace lw {
namespace {

using namespace hartip;
using test::Bytes;
using test::WithCheck;

// A server whose answers are queued on the virtual clock; receiving jumps time forward.
class ScriptedServer : public HartIpChannel {
public:
    explicit ScriptedServer(VirtualClock& clock)
        : clock_(clock)
    {
    }
    bool Connect(const std::string& host, std::uint16_t port, bool tcp, std::string& error) override
    {
        connects.push_back(host + ":" + std::to_string(port) + (tcp ? "/tcp" : "/udp"));
        if (!reachable)
            error = "connection refused";
        return reachable;
    }
    void Disconnect() override { queue_.clear(); }
    bool Send(std::span<const std::uint8_t> bytes) override
    {
        Message m;
        EXPECT_TRUE(ReadDatagram(bytes, m));
        sent.push_back({ clock_.NowMs(), m, following });
        wire.emplace_back(bytes.begin(), bytes.end());
        if (onMessage)
            onMessage(*this, m);
        return true;
    }
    Received Receive(double timeoutMs, std::vector<std::uint8_t>& out) override
    {
        if (!queue_.empty() && queue_.begin()->first <= clock_.NowMs() + timeoutMs) {
            clock_.AdvanceTo(queue_.begin()->first);
            out = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            if (out.empty())
                return Received::Closed;
            wire.push_back(out);
            return Received::Message;
        }
        clock_.Advance(timeoutMs);
        return Received::Timeout;
    }
    void FollowServerPort(bool follow) override { following = follow; }

    void Answer(std::vector<std::uint8_t> bytes, double delayMs = 5.0)
    {
        queue_.emplace(clock_.NowMs() + delayMs, std::move(bytes));
    }
    void Answer(const Message& to, MessageType type, std::uint8_t status, std::span<const std::uint8_t> body = {},
        double delayMs = 5.0)
    {
        Answer(Encode(type, to.header.id, status, to.header.sequence, body), delayMs);
    }

    struct Sent {
        double atMs;
        Message message;
        bool following; // answers were taken from any port of the server
    };
    std::vector<Sent> sent;
    std::vector<std::string> connects;
    std::vector<std::vector<std::uint8_t>> wire; // every message either way, in order
    bool reachable = true;
    bool following = false;
    std::function<void(ScriptedServer&, const Message&)> onMessage;

    std::vector<Sent> Sent(MessageId id) const
    {
        std::vector<struct Sent> out;
        for (const auto& s : sent)
            if (s.message.header.id == id)
                out.push_back(s);
        return out;
    }

private:
    VirtualClock& clock_;
    std::multimap<double, std::vector<std::uint8_t>> queue_;
};

// A short ACK from polling address 0 to the primary master for `command`, response code `code`.
std::vector<std::uint8_t> ShortAck(std::uint8_t command, std::uint8_t code = 0)
{
    return WithCheck({ 0x06, 0x80, command, 0x02, code, 0x00 });
}

class HartIpPortTest : public testing::Test {
protected:
    VirtualClock clock { 1000.0 };
    test::RecordingEvents events;
    ConnectionState state;
    Link link { clock, events, state };
    ScriptedServer* server = nullptr;
    std::unique_ptr<HartIpPort> port;
    // What the server answers a token-passing request with (the request frame given).
    std::function<void(ScriptedServer&, const Message&)> onRequest
        = [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2])); };
    std::uint8_t initiateStatus = 0;
    double replyTimeoutMs = HartIpPort::kDefaultReplyTimeoutMs; // read by the port as it needs it
    PortOptions options;

    void SetUp() override
    {
        auto channel = std::make_unique<ScriptedServer>(clock);
        server = channel.get();
        server->onMessage = [this](ScriptedServer& s, const Message& m) {
            switch (m.header.id) {
            case MessageId::SessionInitiate:
                s.Answer(m, SessionOpened(initiateStatus) ? MessageType::Response : MessageType::Error, initiateStatus,
                    SessionOpened(initiateStatus) ? std::span<const std::uint8_t>(m.body)
                                                  : std::span<const std::uint8_t>());
                break;
            case MessageId::TokenPassingPdu:
                onRequest(s, m);
                break;
            default:
                s.Answer(m, MessageType::Response, 0);
            }
        };
        port = std::make_unique<HartIpPort>(std::move(channel), clock);
        options.log = [this](const std::string& line) { events.Log(line); };
        options.replyTimeoutMs = [this] { return replyTimeoutMs; };
        state.PrimaryMaster = true;
        state.Connected = true;
        link.SetMasterTimers();
        link.SetGapTime(18);
    }
    bool Open(const std::string& name = "hart-ip://127.0.0.1")
    {
        if (!port->Open(name, options))
            return false;
        link.AttachPort(port.get());
        return true;
    }
    int Command(int command)
    {
        link.SetShortFrames();
        link.BuildRequest(command, 0, "");
        return link.RunTransaction(0);
    }
    bool Logged(const std::string& part) const
    {
        for (const auto& line : events.lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST(HartIpNameTest, ParsesPortNames)
{
    struct Case {
        std::string name;
        bool valid;
        std::string host;
        std::uint16_t port;
        bool tcp;
    };
    const Case cases[] = {
        { "hart-ip://127.0.0.1", true, "127.0.0.1", 5094, false },
        { "hart-ip://gateway.plant:20004", true, "gateway.plant", 20004, false },
        { "hart-ip+tcp://10.0.0.7:5094/", true, "10.0.0.7", 5094, true },
        { "hart-ip://", false, "", 0, false },
        { "hart-ip://host:", false, "", 0, false },
        { "hart-ip://host:0", false, "", 0, false },
        { "hart-ip://host:65536", false, "", 0, false },
        { "hart-ip://host:12ab", false, "", 0, false },
        { "hart-ip://a/b", false, "", 0, false },
        { "/dev/ttyUSB0", false, "", 0, false },
    };
    for (const auto& c : cases) {
        const auto a = ParseHartIpName(c.name);
        ASSERT_EQ(a.has_value(), c.valid) << c.name;
        if (a) {
            EXPECT_EQ(a->host, c.host) << c.name;
            EXPECT_EQ(a->port, c.port) << c.name;
            EXPECT_EQ(a->tcp, c.tcp) << c.name;
        }
    }
    EXPECT_TRUE(IsHartIpName("hart-ip://"));
    EXPECT_FALSE(IsHartIpName("/dev/ttyS0"));
}

TEST_F(HartIpPortTest, InitiateStatuses)
{
    struct Case {
        std::uint8_t status;
        bool opens;
        const char* text; // in the open error or the log
    };
    const Case cases[] = {
        { kSuccess, true, "HART-IP session open with 127.0.0.1:5094 (UDP, secondary master" },
        { kTimerSetToNearest, true, "inactivity timer set to the nearest value the server allows" },
        { kInvalidMasterType, false, "HART-IP session refused: invalid master type" },
        { kTooFewDataBytes, false, "HART-IP session refused: too few data bytes" },
        { kVersionNotSupported, false, "HART-IP session refused: version not supported" },
        { kAllSessionsInUse, false, "HART-IP session refused: all sessions in use" },
        { kSessionAlreadyOpen, false, "HART-IP session refused: session already open" },
    };
    for (const auto& c : cases) {
        events.lines.clear();
        initiateStatus = c.status;
        options.primaryMaster = false;
        EXPECT_EQ(port->Open("hart-ip://127.0.0.1", options), c.opens) << int(c.status);
        EXPECT_EQ(port->IsOpen(), c.opens) << int(c.status);
        if (c.opens) {
            EXPECT_TRUE(Logged(c.text)) << int(c.status);
        } else {
            EXPECT_EQ(port->OpenError(), c.text);
        }
        const auto& initiate = server->sent.back().message;
        EXPECT_EQ(initiate.header.id, MessageId::SessionInitiate);
        EXPECT_EQ(initiate.body, SessionInitiateBody(false, HartIpPort::kDefaultInactivityMs)) << "secondary role";
        port->Close();
    }
    // No answer at all, and a server that cannot be reached.
    server->onMessage = nullptr;
    EXPECT_FALSE(port->Open("hart-ip+tcp://127.0.0.1:5095", options));
    EXPECT_EQ(port->OpenError(), "HART-IP: no answer to Session Initiate");
    EXPECT_EQ(server->connects.back(), "127.0.0.1:5095/tcp");
    server->reachable = false;
    EXPECT_FALSE(port->Open("hart-ip://127.0.0.1", options));
    EXPECT_EQ(port->OpenError(), "connection refused");
    EXPECT_FALSE(port->Open("hart-ip://:1", options));
}

// What the answer to Session Initiate grants is checked: another protocol version and a timer
// too short to keep alive are refused (the session the server opened is closed again at once);
// a shorter timer is kept to, a longer one changes nothing.
TEST_F(HartIpPortTest, TheVersionAndTheTimerGrantedAreChecked)
{
    struct Case {
        std::uint8_t version;
        std::uint32_t grantedMs;
        std::optional<std::uint32_t> keptMs; // none: refused
        const char* refusal;
    };
    const Case cases[] = {
        { 2, 60000, std::nullopt,
            "HART-IP session refused: the server answers in version 2, this tool speaks version 1" },
        { 1, 100, std::nullopt,
            "HART-IP session refused: an inactivity timer of 100 ms is too short to keep the "
            "session alive" },
        { 1, 10000, 10000, "" },
        { 1, 3600000, HartIpPort::kDefaultInactivityMs, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grantedMs);
        server->onMessage = [&c](ScriptedServer& s, const Message& m) {
            if (m.header.id == MessageId::SessionInitiate) {
                auto answer = Encode(MessageType::Response, m.header.id, kSuccess, m.header.sequence,
                    SessionInitiateBody(true, c.grantedMs));
                answer[0] = c.version;
                s.Answer(std::move(answer));
            } else
                s.Answer(m, MessageType::Response, 0);
        };
        server->sent.clear();
        EXPECT_EQ(port->Open("hart-ip://127.0.0.1", options), c.keptMs.has_value());
        if (c.keptMs) {
            EXPECT_EQ(port->InactivityMs(), *c.keptMs);
        } else {
            EXPECT_EQ(port->OpenError(), c.refusal);
            EXPECT_EQ(server->Sent(MessageId::SessionClose).size(), 1u) << "the server's session is closed again";
        }
        port->Close();
    }
}

TEST_F(HartIpPortTest, RequestsGoAsFramesAndRepliesComeBackWithPreambles)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(server->sent.front().following) << "the initiate's answer may come from a new UDP port";
    EXPECT_FALSE(server->following) << "and then only from that port";
    const double start = clock.NowMs();
    ASSERT_EQ(Command(15), 0);
    const auto pdus = server->Sent(MessageId::TokenPassingPdu);
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].message.body, WithCheck({ 0x02, 0x80, 0x0F, 0x00 })) << "no preambles";
    EXPECT_EQ(std::vector<std::uint8_t>(link.Reply().begin(), link.Reply().end()), ShortAck(15));
    EXPECT_LT(clock.NowMs() - start, 50.0) << "no line timing between the request and the reply";
    ASSERT_EQ(Command(0), 0);
    EXPECT_LT(clock.NowMs() - start, 100.0) << "nor before the next request";

    port->Close();
    EXPECT_EQ(server->sent.back().message.header.id, MessageId::SessionClose);
    EXPECT_TRUE(Logged("HART-IP session closed"));
}

TEST_F(HartIpPortTest, KeepAliveAtHalfTheTimerAndANewSessionAfterExpiry)
{
    port->SetInactivityMs(10000);
    ASSERT_TRUE(Open());
    const double opened = clock.NowMs();
    EXPECT_FALSE(port->WaitReadable(12000));
    const auto alive = server->Sent(MessageId::KeepAlive);
    ASSERT_EQ(alive.size(), 2u);
    EXPECT_DOUBLE_EQ(alive[0].atMs, opened + 5000 - 5);
    EXPECT_DOUBLE_EQ(alive[1].atMs, alive[0].atMs + 5000);
    ASSERT_EQ(Command(15), 0);
    EXPECT_EQ(server->Sent(MessageId::SessionInitiate).size(), 1u) << "the session was kept";
    // Between transactions the port's keeper wakes when a keep-alive is due (here by hand, on
    // virtual time); that alone keeps the session.
    clock.Advance(5000);
    port->KeepSessionAlive();
    EXPECT_EQ(server->Sent(MessageId::KeepAlive).size(), 3u);

    // Unused past its timer, the session is gone on the server: a new one opens first.
    clock.Advance(10001);
    ASSERT_EQ(Command(15), 0);
    EXPECT_EQ(server->Sent(MessageId::SessionInitiate).size(), 2u);
    EXPECT_TRUE(Logged("*** HART-IP session lost: idle past the inactivity timer"));
}

TEST_F(HartIpPortTest, RepliesThatDoNotAnswerTheRequest)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedServer&, const Message&)> answer;
        const char* logged;
    };
    const Case cases[] = {
        { "another sequence number",
            [](ScriptedServer& s, const Message& m) {
                s.Answer(Encode(MessageType::Response, MessageId::TokenPassingPdu, 0,
                    static_cast<std::uint16_t>(m.header.sequence + 1), ShortAck(m.body[2])));
            },
            "*** HART-IP: reply with sequence number" },
        { "a reply for another command",
            [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Response, 0, ShortAck(1)); }, nullptr },
        { "a malformed response", [](ScriptedServer& s, const Message&) { s.Answer(Bytes("01 01 03 00 00 02 00 05")); },
            "*** HART-IP: malformed message ignored" },
        { "an error status", [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Error, 7); },
            "*** HART-IP: Token-Passing PDU answered with error status 7" },
        { "silence", [](ScriptedServer&, const Message&) {}, nullptr },
    };
    ASSERT_TRUE(Open());
    for (const auto& c : cases) {
        events.lines.clear();
        onRequest = c.answer;
        const auto before = server->Sent(MessageId::TokenPassingPdu).size();
        const double start = clock.NowMs();
        EXPECT_EQ(Command(15), -1) << c.name << ": the failure path";
        EXPECT_EQ(events.questions, 1) << c.name;
        events.questions = 0;
        EXPECT_EQ(server->Sent(MessageId::TokenPassingPdu).size() - before, 3u) << c.name << ": every attempt sent";
        EXPECT_GE(clock.NowMs() - start, 3 * HartIpPort::kDefaultReplyTimeoutMs) << c.name << ": the IP reply time-out";
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.name;
        }
        state.Connected = true;
        // The right answer after a wrong one is taken.
        onRequest = [&c](ScriptedServer& s, const Message& m) {
            c.answer(s, m);
            s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2]), 20.0);
        };
        EXPECT_EQ(Command(15), 0) << c.name;
    }
}

TEST_F(HartIpPortTest, DelayedResponsesAreRepeatedWithinTheTimeOut)
{
    ASSERT_TRUE(Open());
    int answered = 0;
    onRequest = [&answered](ScriptedServer& s, const Message& m) {
        const std::uint8_t codes[] = { 33, 34, 32, 0 };
        s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2], codes[std::min(answered++, 3)]));
    };
    ASSERT_EQ(Command(15), 0);
    EXPECT_EQ(link.ReplyInt(0, 1), 0u);
    EXPECT_EQ(server->Sent(MessageId::TokenPassingPdu).size(), 4u);
    EXPECT_EQ(link.TransactionStats().attempts, 1u) << "repeats are the port's, not retries";
    EXPECT_TRUE(Logged("HART-IP: response code 33, request repeated"));
    EXPECT_TRUE(Logged("HART-IP: response code 32, request repeated"));

    // Busy for ever: once the time-out is near, the busy reply itself is the answer.
    onRequest
        = [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2], 32)); };
    ASSERT_EQ(Command(15), 0);
    EXPECT_EQ(link.ReplyInt(0, 1), 32u);

    // The repeats stop within the reply time-out set, whatever it is.
    for (const double timeout : { 1000.0, 8000.0 }) {
        SCOPED_TRACE(timeout);
        replyTimeoutMs = timeout; // while the port is open
        const auto before = server->Sent(MessageId::TokenPassingPdu).size();
        const double start = clock.NowMs();
        ASSERT_EQ(Command(15), 0);
        EXPECT_EQ(link.ReplyInt(0, 1), 32u);
        const auto sent = server->Sent(MessageId::TokenPassingPdu);
        EXPECT_LT(sent.back().atMs - start, timeout);
        EXPECT_GT(sent.back().atMs - start, timeout - 2 * (HartIpPort::kDelayedRepeatMs + 5.0));
        EXPECT_GE(sent.size() - before, static_cast<std::size_t>(timeout / (HartIpPort::kDelayedRepeatMs + 5.0)));
    }
}

// The session's own messages reach the trace as they went, in order, and decode as rows of
// their own; token-passing exchanges do not (the link traces their frames), but an error
// answer to one does. A refused initiate is traced with its status.
TEST_F(HartIpPortTest, SessionMessagesAreTracedAsRowsOfTheirOwn)
{
    std::vector<std::vector<std::uint8_t>> traced;
    options.sessionMessages = [&traced](std::span<const std::uint8_t> m) { traced.emplace_back(m.begin(), m.end()); };
    port->SetInactivityMs(10000);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(port->WaitReadable(6000)); // a keep-alive at half the timer
    ASSERT_EQ(Command(15), 0);
    onRequest = [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Error, 7); };
    EXPECT_EQ(Command(15), -1);
    port->Close();
    initiateStatus = kAllSessionsInUse;
    EXPECT_FALSE(port->Open("hart-ip://127.0.0.1", options));

    std::vector<std::string> rows;
    for (const auto& m : traced) {
        TraceEntry entry;
        entry.kind = TraceKind::Session;
        entry.bytes = m;
        const TraceRow row = DecodeTraceEntry(entry, 0, nullptr);
        EXPECT_EQ(row.cells[TraceRow::kDirection], "HART-IP session");
        rows.push_back(
            row.cells[TraceRow::kFrame] + " " + row.cells[TraceRow::kCommand] + " " + row.cells[TraceRow::kResponse]);
    }
    const std::vector<std::string> expected = {
        "request Session Initiate ",
        "response Session Initiate status 0",
        "request Keep Alive ",
        "response Keep Alive status 0",
        "error Token-Passing PDU status 7",
        "error Token-Passing PDU status 7",
        "error Token-Passing PDU status 7",
        "request Session Close ",
        "response Session Close status 0",
        "request Session Initiate ",
        "error Session Initiate status 15: all sessions in use",
    };
    EXPECT_EQ(rows, expected);
    // The tool's own messages are the bytes it sent.
    const auto sentClose = server->Sent(MessageId::SessionClose);
    ASSERT_EQ(sentClose.size(), 1u);
    EXPECT_EQ(traced[7], Encode(sentClose[0].message));
}

// Every message of a session reaches the trace whole and in order: those that carried the link's
// requests and receptions beside the link's entries, every other one (session messages, a
// delayed response and its repeat, a reply with another sequence number) as a row of its own.
TEST_F(HartIpPortTest, EveryMessageExchangedIsTracedWholeAndInOrder)
{
    options.sessionMessages = [this](std::span<const std::uint8_t> m) {
        TraceEntry entry;
        entry.kind = TraceKind::Session;
        entry.bytes.assign(m.begin(), m.end());
        link.Receiver().Trace().Add(std::move(entry));
    };
    ASSERT_TRUE(Open());
    // A burst frame published while the first request is out.
    server->Answer(Encode(MessageType::Publish, MessageId::TokenPassingPdu, 0, 0,
                       WithCheck({ 0x01, 0x80, 0x01, 0x07, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x0C })),
        1.0);
    ASSERT_EQ(Command(15), 0);
    int answered = 0;
    onRequest = [&answered](ScriptedServer& s, const Message& m) {
        s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2], answered++ == 0 ? 33 : 0));
    };
    ASSERT_EQ(Command(15), 0);
    onRequest = [](ScriptedServer& s, const Message& m) {
        s.Answer(Encode(MessageType::Response, MessageId::TokenPassingPdu, 0,
            static_cast<std::uint16_t>(m.header.sequence + 7), ShortAck(m.body[2])));
        s.Answer(m, MessageType::Response, 0, ShortAck(m.body[2]), 20.0);
    };
    ASSERT_EQ(Command(15), 0);
    port->Close();

    std::vector<std::vector<std::uint8_t>> traced;
    for (const TraceEntry& e : link.Trace().Entries()) {
        if (e.kind == TraceKind::Session) {
            EXPECT_TRUE(e.carrier.empty());
            traced.push_back(e.bytes);
        }
        std::span<const std::uint8_t> carrier = e.carrier;
        Message m;
        std::size_t consumed = 0;
        while (!carrier.empty()) {
            ASSERT_EQ(ReadMessage(carrier, m, consumed), ReadResult::Complete);
            traced.emplace_back(carrier.begin(), carrier.begin() + static_cast<std::ptrdiff_t>(consumed));
            carrier = carrier.subspan(consumed);
        }
    }
    EXPECT_EQ(traced, server->wire);
    EXPECT_EQ(server->wire.size(), 2u + 3 + 4 + 3 + 2)
        << "initiate, burst, 3 exchanges (one repeated, one stray), close";
}

// A TCP server that closes the connection: the port has failed (so "Yes" to the reconnect
// question opens it again) until a new connection carries a new session, which the next
// request tries first; a server that refuses the new connection leaves it failed.
TEST_F(HartIpPortTest, ASessionTheServerEndedIsOpenedAgainOnANewConnection)
{
    ASSERT_TRUE(Open("hart-ip+tcp://127.0.0.1"));
    EXPECT_EQ(server->connects.size(), 1u);
    onRequest = [](ScriptedServer& s, const Message&) { s.Answer({}); }; // the connection closes
    server->reachable = false;
    EXPECT_EQ(Command(15), -1);
    EXPECT_TRUE(Logged("*** HART-IP session lost: the server closed the connection"));
    EXPECT_TRUE(Logged("*** connection refused"));
    EXPECT_TRUE(port->Failed());

    server->reachable = true;
    state.Connected = true;
    onRequest = [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Response, 0, ShortAck(15)); };
    EXPECT_EQ(Command(15), 0);
    EXPECT_FALSE(port->Failed());
    EXPECT_EQ(server->Sent(MessageId::SessionInitiate).size(), 2u);
    EXPECT_EQ(server->connects.back(), "127.0.0.1:5094/tcp");
    EXPECT_GE(server->connects.size(), 3u) << "each new session on a new connection";
}

// A server is silent when no instrument answered, yet holds the session: over UDP the next
// request opens a new session only after closing that one, so a search of empty addresses does
// not use up the server's sessions; a TCP connection keeps its session.
TEST_F(HartIpPortTest, AnUnansweredRequestLeavesNoSessionBehind)
{
    for (const std::string name : { "hart-ip://127.0.0.1", "hart-ip+tcp://127.0.0.1" }) {
        SCOPED_TRACE(name);
        const bool tcp = name.find("tcp") != std::string::npos;
        ASSERT_TRUE(Open(name));
        server->sent.clear();
        onRequest = [](ScriptedServer&, const Message&) {};
        EXPECT_EQ(Command(0), -1);
        std::string order;
        for (const auto& sent : server->sent)
            order += sent.message.header.id == MessageId::SessionInitiate ? 'I'
                : sent.message.header.id == MessageId::SessionClose       ? 'C'
                : sent.message.header.id == MessageId::TokenPassingPdu    ? 'P'
                                                                          : '?';
        EXPECT_EQ(order, tcp ? "PPP" : "PCIPCIP");

        state.Connected = true;
        onRequest = [](ScriptedServer& s, const Message& m) { s.Answer(m, MessageType::Response, 0, ShortAck(0)); };
        EXPECT_EQ(Command(0), 0) << "the session serves the next request";
        port->Close();
    }
}

} // namespace
} // namespace lw
