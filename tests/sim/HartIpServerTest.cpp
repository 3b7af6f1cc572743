// hart-sim --hart-ip as a process on the loopback, spoken to with the tool's message codec.
#include "HartCodec.h"
#include "HartIpMessage.h"
#include "HartSimProcess.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lw {
namespace {

using namespace lw::hartip;

sockaddr_in Loopback(int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// One client socket; UDP follows the server to whatever port its answers come from.
class Client {
public:
    // A TCP client connects at once and keeps whether that worked; a UDP client has no connection
    // and names the server's address on every send.
    Client(bool tcp, int port)
        : tcp_(tcp)
        , server_(Loopback(port))
    {
        fd_ = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        if (tcp)
            connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) == 0;
    }
    ~Client() { ::close(fd_); }
    // UDP counts as connected always, since it never calls connect.
    bool Connected() const { return !tcp_ || connected_; }

    // MSG_NOSIGNAL keeps a send on a TCP connection the server already closed from raising SIGPIPE
    // in the test process; the send's result is not checked, so a failed send shows up only as a
    // missing answer.
    void Send(const std::vector<std::uint8_t>& m)
    {
        ::sendto(fd_, m.data(), m.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
    }
    // The next message within timeoutMs; nothing on silence, and `closed` set when a TCP
    // server closed the connection.
    std::optional<Message> Receive(double timeoutMs = 2000)
    {
        // The deadline is fixed once, so every partial TCP read and every skipped datagram comes
        // out of the same timeout.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(timeoutMs);
        for (;;) {
            Message m;
            std::size_t used = 0;
            // TCP is a byte stream: a message may come split over reads or several may come in
            // one, so whole messages are taken from the buffer first and only their bytes are
            // erased.
            if (tcp_ && ReadMessage(input_, m, used) == ReadResult::Complete) {
                input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
                return m;
            }
            const auto left = std::chrono::duration<double, std::milli>(until - std::chrono::steady_clock::now());
            pollfd p { fd_, POLLIN, 0 };
            // The poll timeout is truncated to whole milliseconds, so one is added: with 0.6 ms
            // left the cast gives 0, which would poll without waiting, and the +1 makes it 1.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
                return std::nullopt;
            std::uint8_t buffer[2048];
            sockaddr_in from {};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) {
                // A read of 0 or an error on TCP means the server dropped the connection; on UDP
                // it only ends the wait.
                closed = tcp_;
                return std::nullopt;
            }
            if (!tcp_) {
                // Later sends go to the port the answer came from, which after a session initiate
                // is the session's own port rather than the listening one.
                server_.sin_port = from.sin_port;
                // A datagram that does not parse as a message is dropped and the wait goes on.
                if (ReadDatagram(std::span(buffer, static_cast<std::size_t>(n)), m))
                    return m;
                continue;
            }
            input_.insert(input_.end(), buffer, buffer + n);
        }
    }
    int ServerPort() const { return ntohs(server_.sin_port); }
    bool closed = false;

private:
    bool tcp_ = false;
    bool connected_ = false;
    int fd_ = -1;
    sockaddr_in server_ {};
    std::vector<std::uint8_t> input_;
};

// A Session Initiate request carrying the master type and the inactivity timer, 60000 ms unless
// given.
std::vector<std::uint8_t> Initiate(std::uint16_t sequence, bool primary = true, std::uint32_t timerMs = 60000)
{
    return Encode(MessageType::Request, MessageId::SessionInitiate, 0, sequence, SessionInitiateBody(primary, timerMs));
}

// Command 0 to polling address 0, short frame, from the primary master.
std::vector<std::uint8_t> Command0(std::uint16_t sequence)
{
    // Delimiter 0x02, address 0x80 (primary master bit, polling address 0), command 0, byte count
    // 0, then the check byte: 0x02 ^ 0x80 ^ 0x00 ^ 0x00 = 0x82.
    const std::vector<std::uint8_t> frame { 0x02, 0x80, 0x00, 0x00, 0x82 };
    return Encode(MessageType::Request, MessageId::TokenPassingPdu, 0, sequence, frame);
}

// The ASSERTs here return only from this helper; the calling test runs on after a fatal failure in
// it.
void ExpectCommand0Reply(const std::optional<Message>& m, std::uint16_t sequence, const char* what)
{
    ASSERT_TRUE(m) << what;
    EXPECT_EQ(m->header.type, MessageType::Response) << what;
    EXPECT_EQ(m->header.id, MessageId::TokenPassingPdu) << what;
    EXPECT_EQ(m->header.sequence, sequence) << what;
    ASSERT_GE(m->body.size(), 5u) << what;
    EXPECT_EQ(m->body[0], 0x06) << what << ": a short ACK, no preambles";
    EXPECT_EQ(m->body[2], 0x00) << what << ": command 0";
    EXPECT_EQ(CheckByte(m->body), 0) << what << ": check byte";
}

class HartIpServerTest : public ::testing::Test {
protected:
    // Port 0 asks for any free port, which the test then learns from the running process; a failed
    // ASSERT here returns from Start only, not from the test.
    void Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "--hart-ip", "0" });
        sim_ = std::make_unique<test::HartSimProcess>(HART_SIM_PATH, args);
        ASSERT_TRUE(sim_->Started());
        port_ = sim_->WaitForHartIpPort();
        ASSERT_NE(port_, 0);
    }
    std::unique_ptr<test::HartSimProcess> sim_;
    int port_ = 0;
};

TEST_F(HartIpServerTest, ServesTheInstrumentOverUdpAndTcp)
{
    Start({ "--answer-at-once" });
    // One server serves both transports in turn, each with a client of its own.
    for (const bool tcp : { false, true }) {
        const char* what = tcp ? "tcp" : "udp";
        Client c(tcp, port_);
        ASSERT_TRUE(c.Connected());
        c.Send(Initiate(7));
        const auto opened = c.Receive();
        ASSERT_TRUE(opened) << what;
        EXPECT_EQ(opened->header.type, MessageType::Response) << what;
        EXPECT_EQ(opened->header.status, kSuccess) << what;
        EXPECT_EQ(opened->header.sequence, 7) << what;
        if (!tcp) {
            EXPECT_NE(c.ServerPort(), port_) << "a UDP session moves to a port of its own";
        }

        c.Send(Command0(8));
        ExpectCommand0Reply(c.Receive(), 8, what);
        c.Send(Encode(MessageType::Request, MessageId::KeepAlive, 0, 9));
        const auto alive = c.Receive();
        ASSERT_TRUE(alive) << what;
        EXPECT_EQ(alive->header.id, MessageId::KeepAlive) << what;
        EXPECT_EQ(alive->header.sequence, 9) << what;
        c.Send(Encode(MessageType::Request, MessageId::SessionClose, 0, 10));
        const auto closed = c.Receive();
        ASSERT_TRUE(closed) << what;
        EXPECT_EQ(closed->header.id, MessageId::SessionClose) << what;
        c.Send(Command0(11));
        // A short timeout bounds the wait on the silence that is expected.
        EXPECT_FALSE(c.Receive(300)) << what << ": no answer once the session is closed";
    }
}

TEST_F(HartIpServerTest, InitiateStatuses)
{
    Start({ "--answer-at-once" });
    struct Case {
        const char* name;
        std::vector<std::uint8_t> message;
        std::uint8_t status;
        bool open;
    };
    // Overwrites the first byte of the encoded message, the header's version.
    auto withVersion = [](std::vector<std::uint8_t> m, std::uint8_t v) {
        m[0] = v;
        return m;
    };
    // Master type 2, then a timer of 0x0000EA60 = 60000 ms; the short body has three bytes where
    // five are expected.
    const std::vector<std::uint8_t> badMaster { 2, 0, 0, 0xEA, 0x60 };
    const std::vector<std::uint8_t> shortBody { 1, 0, 0 };
    const Case cases[] = {
        { "accepted", Initiate(1), kSuccess, true },
        { "timer below what the server allows", Initiate(1, false, 10), kTimerSetToNearest, true },
        { "invalid master type", Encode(MessageType::Request, MessageId::SessionInitiate, 0, 1, badMaster),
            kInvalidMasterType, false },
        { "too few bytes", Encode(MessageType::Request, MessageId::SessionInitiate, 0, 1, shortBody), kTooFewDataBytes,
            false },
        { "version 2", withVersion(Initiate(1), 2), kVersionNotSupported, false },
    };
    // Each case gets a new TCP connection, so a refused initiate cannot leave state for the next
    // case.
    for (const auto& c : cases) {
        Client client(true, port_);
        client.Send(c.message);
        const auto answer = client.Receive();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->header.status, c.status) << c.name;
        EXPECT_EQ(answer->header.type, c.open ? MessageType::Response : MessageType::Error) << c.name;
        client.Send(Command0(2));
        // An answer to command 0 within 1000 ms is taken as proof that the session is open.
        EXPECT_EQ(client.Receive(1000).has_value(), c.open) << c.name << ": the session is open or not";
        if (c.open) {
            client.Send(Initiate(3));
            const auto again = client.Receive();
            ASSERT_TRUE(again) << c.name;
            EXPECT_EQ(again->header.status, kSessionAlreadyOpen) << c.name;
            client.Send(Encode(MessageType::Request, MessageId::SessionClose, 0, 4));
            ASSERT_TRUE(client.Receive()) << c.name;
        }
    }

    // Sessions are bounded: one more than the server keeps is refused, over either transport.
    std::vector<std::unique_ptr<Client>> held;
    // Four sessions, TCP for even i and UDP for odd, all held open so the fifth is refused;
    // sessions from the cases above were closed or never opened.
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Client>(i % 2 == 0, port_));
        held.back()->Send(Initiate(1));
        const auto answer = held.back()->Receive();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->header.status, kSuccess) << i;
    }
    Client extra(false, port_);
    extra.Send(Initiate(1));
    const auto refused = extra.Receive();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->header.status, kAllSessionsInUse);
}

TEST_F(HartIpServerTest, DropsSessionsSilentlyOnExpiryAndMalformedMessages)
{
    Start({ "--answer-at-once" });
    // Both sessions have 500 ms timers; the keep-alives below come every 200 ms, four times, so
    // the idle session stays silent for about 800 ms, past its timer.
    Client idle(true, port_);
    idle.Send(Initiate(1, true, 500));
    ASSERT_TRUE(idle.Receive());
    Client busy(true, port_);
    busy.Send(Initiate(1, true, 500));
    ASSERT_TRUE(busy.Receive());
    // Messages keep a session alive; silence past the timer ends it without a word.
    for (std::uint16_t seq = 2; seq < 6; ++seq) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        busy.Send(Encode(MessageType::Request, MessageId::KeepAlive, 0, seq));
        ASSERT_TRUE(busy.Receive()) << seq;
    }
    // No message within 100 ms and `closed` set means the server shut the idle TCP connection.
    EXPECT_FALSE(idle.Receive(100));
    EXPECT_TRUE(idle.closed) << "the idle session was dropped";

    Client bad(true, port_);
    bad.Send(Initiate(1));
    ASSERT_TRUE(bad.Receive());
    // A header whose last two bytes, the byte count, say 3, fewer than the eight bytes of the
    // header itself.
    bad.Send(test::Bytes("01 00 02 00 00 02 00 03"));
    EXPECT_FALSE(bad.Receive());
    EXPECT_TRUE(bad.closed) << "a byte count below the header closes the session";
}

TEST_F(HartIpServerTest, CarriesTheLineFaultsAndBurstFrames)
{
    // The first request is silenced by the fault, and the instrument publishes burst frames
    // throughout.
    Start({ "--fault", "silence:1", "--burst" });
    Client c(false, port_);
    c.Send(Initiate(1));
    ASSERT_TRUE(c.Receive());
    // Burst frames are published to the session; the first request goes unanswered.
    c.Send(Command0(2));
    bool published = false;
    std::optional<Message> answer;
    // Up to 20 messages are read; from the fifth on, each publish sends command 0 again with
    // sequence 3, and the first message that is not a publish is taken as the answer, so an answer
    // to the silenced sequence 2 would fail the check below.
    for (int i = 0; i < 20 && !answer; ++i) {
        auto m = c.Receive(1500);
        ASSERT_TRUE(m);
        if (m->header.type == MessageType::Publish) {
            published = true;
            // Masking off bit 7 ignores whether the frame uses a long address.
            EXPECT_EQ(m->body[0] & 0x7F, 0x01) << "an ACK from the instrument in burst mode";
            if (i > 3)
                c.Send(Command0(3));
        } else {
            answer = m;
        }
    }
    EXPECT_TRUE(published);
    ExpectCommand0Reply(answer, 3, "after the silent one");
}

// As gateways in the field: after command 0 only long frames are served, and an address where
// no instrument is gets a communication error instead of silence.
TEST_F(HartIpServerTest, GatewayQuirksDropShortFramesAfterCommand0AndReportEmptyAddresses)
{
    // The instrument sits at polling address 2, so 0x82 reaches it and 0x83 is an empty address.
    Start({ "--answer-at-once", "--gateway-quirks", "--address", "2" });
    struct Case {
        const char* name;
        std::vector<std::uint8_t> address; // as sent, master bit included
        std::uint8_t command;
        const char* reply; // the whole frame answered, or nullptr when the request is dropped
    };
    const Case cases[] = {
        { "command 0 at the polling address", { 0x82 }, 0, nullptr },
        { "command 1 in a short frame", { 0x82 }, 1, nullptr },
        { "command 1 at the long address", { 0x9A, 0x7C, 0x00, 0x12, 0x34 }, 1, nullptr },
        { "command 0 at an empty polling address", { 0x83 }, 0, "06 83 00 02 88 00 0F" },
        { "command 1 in a short frame to an empty address", { 0x83 }, 1, nullptr },
        { "command 1 at an unknown long address", { 0x9A, 0x7C, 0x00, 0x12, 0x35 }, 1,
            "86 9A 7C 00 12 35 01 02 88 00 CC" },
    };
    // Runs parallel to cases and alone decides which requests must be answered; a case's reply of
    // nullptr only means that just the response code is checked.
    const bool answered[] = { true, false, true, true, false, true };
    for (const bool tcp : { false, true }) {
        Client c(tcp, port_);
        c.Send(Initiate(1));
        ASSERT_TRUE(c.Receive());
        std::uint16_t sequence = 10;
        // One pass past the end sends only a keep-alive, so a late answer to the last case is
        // still caught.
        for (std::size_t i = 0; i <= std::size(cases); ++i) {
            const bool last = i == std::size(cases);
            SCOPED_TRACE(std::string(tcp ? "tcp: " : "udp: ") + (last ? "the end" : cases[i].name));
            const std::uint16_t request = ++sequence;
            if (!last) {
                const Case& k = cases[i];
                // A five-byte address gets the long-frame request delimiter 0x82, any other the
                // short one, 0x02.
                const auto frame = EncodeFrame(k.address.size() == 5 ? 0x82 : 0x02, k.address, k.command, {});
                c.Send(Encode(MessageType::Request, MessageId::TokenPassingPdu, 0, request, frame));
            }
            // A keep-alive behind every request. Until its answer and the request's (if any) are
            // in, any other frame is an answer to a request that should have been dropped.
            c.Send(Encode(MessageType::Request, MessageId::KeepAlive, 0, ++sequence));
            bool alive = false;
            std::optional<Message> reply;
            // Reads until the keep-alive is answered and, for a case that must be answered, its
            // reply has come; the keep-alive's answer alone ends the wait for a dropped case.
            while (!alive || (!last && answered[i] && !reply)) {
                auto m = c.Receive();
                ASSERT_TRUE(m);
                if (m->header.id == MessageId::KeepAlive) {
                    EXPECT_EQ(m->header.sequence, sequence);
                    alive = true;
                    continue;
                }
                ASSERT_EQ(m->header.id, MessageId::TokenPassingPdu);
                // Any token-passing answer on the last pass or to a dropped request fails here.
                ASSERT_FALSE(last || !answered[i]) << "answered: " << HexBytes(m->body);
                ASSERT_EQ(m->header.sequence, request);
                reply = m;
            }
            if (!reply)
                continue;
            const Case& k = cases[i];
            EXPECT_EQ(CheckByte(reply->body), 0);
            EXPECT_EQ(reply->body[0] & 0x7F, 0x06) << "an ACK";
            if (k.reply != nullptr) {
                EXPECT_EQ(HexBytes(reply->body), test::Hex(k.reply));
            } else {
                // With no data the frame is delimiter, address, command, byte count, then the
                // response code: for a one-byte address that is index 1 + 3 = 4.
                ASSERT_GT(reply->body.size(), k.address.size() + 3);
                EXPECT_EQ(reply->body[k.address.size() + 3], 0) << "the instrument's own answer, response code 0";
            }
        }
    }
}

} // namespace
} // namespace lw
