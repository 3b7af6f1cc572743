#include "Link.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::OnWire;

constexpr double kChar = VirtualPort::kCharMs;

class LinkTest : public testing::Test {
protected:
    VirtualClock clock { 1000.25 };
    test::RecordingEvents events;
    ConnectionState state;
    Link link { clock, events, state };
    test::ScriptedDevicePort port { clock };

    void SetUp() override
    {
        port.Open("virtual");
        link.AttachPort(&port);
        state.Connected = true;
        state.LongAddress = { 0x26, 0x7C, 0x00, 0x12, 0x34 };
        link.SetGapTime(18);
        SetRole(true);
    }
    void SetRole(bool primary)
    {
        state.PrimaryMaster = primary;
        link.SetMasterTimers();
    }
    std::uint8_t MasterBit() const { return state.PrimaryMaster ? 0x80 : 0x00; }
    // A short ACK to this master for command 15 with response code and status 0.
    std::vector<std::uint8_t> Ack(std::uint8_t extraAddressBits = 0) const
    {
        return OnWire({ 0x06, static_cast<std::uint8_t>(MasterBit() | extraAddressBits), 0x0F, 0x02, 0x00, 0x00 });
    }
    // The same from polling address `address` for another command.
    std::vector<std::uint8_t> ShortAck(std::uint8_t command, std::uint8_t address = 0) const
    {
        return OnWire({ 0x06, static_cast<std::uint8_t>(MasterBit() | address), command, 0x02, 0x00, 0x00 });
    }
    // A long ACK to this master from the device's long address.
    std::vector<std::uint8_t> LongAck(std::uint8_t command) const
    {
        const auto& a = state.LongAddress;
        return OnWire(
            { 0x86, static_cast<std::uint8_t>(MasterBit() | a[0]), a[1], a[2], a[3], a[4], command, 0x02, 0x00, 0x00 });
    }
    // When the last byte of the scripted reply to write i has been read.
    double ReplyEnd(std::size_t write, std::size_t replyLength) const
    {
        return port.Writes()[write].wireEndMs + port.turnaroundMs + static_cast<double>(replyLength) * kChar;
    }
    const TraceEntry* LastTimeout() const
    {
        const auto& entries = link.Trace().Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->byteCount == 0)
                return &*it;
        return nullptr;
    }
};

// The first request of an operation waits twice RT1 from PrepareLine, in whole milliseconds.
TEST_F(LinkTest, FirstRequestWaitsTwiceRt1)
{
    for (const auto& [primary, wait] : { std::pair { true, 610.0 }, std::pair { false, 760.0 } }) {
        SetRole(primary);
        port.ClearWrites();
        clock.Advance(5000);
        const double prepared = std::floor(clock.NowMs());
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        port.replies = { Ack() };
        ASSERT_EQ(link.RunTransaction(1), 0);
        ASSERT_EQ(port.Writes().size(), 1u);
        EXPECT_DOUBLE_EQ(port.Writes()[0].startMs, prepared + wait) << primary;
    }
}

struct WindowCase {
    double writeDurationMs;
    double replyOffsetMs; // first reply byte readable at the window's end plus this
    double windowEnd; // for a write starting at 1610
    bool answered;
};

class ReplyWindowTest : public LinkTest, public testing::WithParamInterface<WindowCase> { };

// A 9-byte long request with 5 preambles: the window is floor(14 x 9.16666 - write time + 305)
// from the whole millisecond the write returned.
TEST_P(ReplyWindowTest, ReplyMustStartInsideTheWindow)
{
    const auto& c = GetParam();
    port.SetWriteDurationMs(c.writeDurationMs);
    link.SetLongFrames();
    link.BuildRequest(1, 0, "");
    link.SetRetryCount(1);
    link.PrepareLine();
    const double wireEnd = 1610.0 + 14 * kChar;
    port.turnaroundMs = c.windowEnd + c.replyOffsetMs - kChar - wireEnd;
    port.replies = { LongAck(1) };

    EXPECT_EQ(link.RunTransaction(1), c.answered ? 0 : -1);
    ASSERT_EQ(port.Writes().size(), 1u);
    EXPECT_EQ(port.Writes()[0].bytes.size(), 14u);
    EXPECT_DOUBLE_EQ(port.Writes()[0].startMs, 1610.0);
    if (!c.answered) {
        ASSERT_NE(LastTimeout(), nullptr);
        EXPECT_DOUBLE_EQ(LastTimeout()->startMs, c.windowEnd);
        EXPECT_EQ(events.questions, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(WriteDurations, ReplyWindowTest,
    testing::Values(WindowCase { 0.0, -0.5, 2043.0, true }, WindowCase { 0.0, +0.5, 2043.0, false },
        WindowCase { 100.0, -0.5, 2043.0, true }, WindowCase { 100.0, +0.5, 2043.0, false },
        WindowCase { 128.5, -0.5, 2042.0, true }, WindowCase { 128.5, +0.5, 2042.0, false }));

struct NextRequestCase {
    const char* name;
    bool primary;
    std::optional<std::string> firstReply; // frame without check byte; nothing for silence
    bool firstSucceeds;
    double quietMs; // from the end of the first exchange to the next request
};

class NextRequestTest : public LinkTest, public testing::WithParamInterface<NextRequestCase> { };

// After a reply to this master the next request follows RT2 later; after a time-out RT1 - 304;
// after a window in which only other frames came (kept in the trace as not the reply, the
// wait going on) RT1 from its close.
TEST_P(NextRequestTest, WaitsTheLinkTimerAfterTheExchange)
{
    const auto& c = GetParam();
    SetRole(c.primary);
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    std::vector<std::uint8_t> first;
    if (c.firstReply) {
        first = OnWire(Bytes(*c.firstReply));
        port.replies = { first, Ack() };
    } else {
        port.replies = { std::nullopt, Ack() };
    }
    if (c.firstSucceeds) {
        ASSERT_EQ(link.RunTransaction(1), 0);
        ASSERT_EQ(link.RunTransaction(1), 0);
    } else {
        ASSERT_EQ(link.RunTransaction(1), 0);
    }
    ASSERT_EQ(port.Writes().size(), 2u);
    const double end = c.firstSucceeds ? std::floor(ReplyEnd(0, first.size())) : LastTimeout()->startMs;
    EXPECT_DOUBLE_EQ(port.Writes()[1].startMs, end + c.quietMs);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, NextRequestTest,
    testing::Values(NextRequestCase { "ReplyPrimary", true, "06 80 0F 02 00 00", true, 75 },
        NextRequestCase { "ReplySecondary", false, "06 00 0F 02 00 00", true, 75 },
        NextRequestCase { "ReplyInBurstMode", true, "06 C0 0F 02 00 00", true, 305 },
        NextRequestCase { "SilencePrimary", true, std::nullopt, false, 1 },
        NextRequestCase { "SilenceSecondary", false, std::nullopt, false, 76 },
        NextRequestCase { "ReplyToOtherMaster", true, "06 00 0F 02 00 00", false, 305 },
        NextRequestCase { "BurstFrame", true, "81 E6 7C 00 12 34 01 02 00 00", false, 305 },
        NextRequestCase { "OtherMastersRequest", false, "02 80 00 00", false, 380 }),
    [](const auto& tc) { return std::string(tc.param.name); });

struct MatchCase {
    const char* name;
    const char* other; // a frame that comes before the reply (without check byte), or nothing
    double replyStartMs; // the reply's first character, from the request's wire end
};

class ReplyMatchTest : public LinkTest, public testing::WithParamInterface<MatchCase> { };

// Only the answer to the request (an ACK to this master with its address and command) ends
// the wait; anything else heard first stays in the trace as not the reply, and the reply that
// follows inside the window is taken. A peer that answers at once is heard as well, even
// while the request would still be on a real wire; trace times never run backwards.
TEST_P(ReplyMatchTest, OnlyTheAnswerToTheRequestEndsTheWait)
{
    const auto& c = GetParam();
    link.SetLongFrames();
    link.BuildRequest(1, 0, "");
    link.SetRetryCount(1);
    link.PrepareLine();
    const auto reply = OnWire(Bytes("86 A6 7C 00 12 34 01 07 00 00 07 41 C8 00 00"));
    std::vector<std::uint8_t> other;
    if (c.other != nullptr)
        other = OnWire(Bytes(c.other));
    port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
        if (!other.empty())
            p.Deliver(other, w.wireEndMs + 5.0);
        p.Deliver(reply, w.wireEndMs + c.replyStartMs);
    };

    ASSERT_EQ(link.RunTransaction(1), 0);
    EXPECT_EQ(port.Writes().size(), 1u) << "no retry";
    ASSERT_EQ(link.Reply().size(), reply.size() - 5);
    EXPECT_TRUE(std::equal(link.Reply().begin(), link.Reply().end(), reply.begin() + 5));
    EXPECT_FLOAT_EQ(link.ReplyFloat(3), 25.0f);

    const auto& entries = link.Trace().Entries();
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i].startMs, entries[i - 1].endMs) << "entry " << i;
    const auto heard = [&](const std::vector<std::uint8_t>& bytes) {
        return std::find_if(entries.begin(), entries.end(), [&](const TraceEntry& e) { return e.bytes == bytes; });
    };
    ASSERT_NE(heard(reply), entries.end());
    EXPECT_FALSE(heard(reply)->notTheReply);
    if (!other.empty()) {
        ASSERT_NE(heard(other), entries.end());
        EXPECT_TRUE(heard(other)->notTheReply);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ReplyMatchTest,
    testing::Values(MatchCase { "AnswerAtOnce", nullptr, -14 * kChar + 1.0 },
        MatchCase { "AfterTurnaround", nullptr, 20.0 },
        MatchCase { "StaleAnswerToAnotherCommand", "86 A6 7C 00 12 34 02 02 00 00", 150.0 },
        MatchCase { "AnswerFromAnotherDevice", "86 A6 7C 00 12 35 01 02 00 00", 150.0 },
        MatchCase { "ShortAnswer", "06 80 01 02 00 00", 150.0 },
        MatchCase { "BurstFrame", "81 A6 7C 00 12 34 01 02 00 00", 150.0 },
        MatchCase { "OtherMastersRequest", "82 26 7C 00 12 34 01 00", 150.0 }),
    [](const auto& tc) { return std::string(tc.param.name); });

// The first attempt's answer comes so late that it arrives while the retry is going out, and
// the retry's own answer follows. Whatever is taken, every transaction's reply is an answer to
// its own command, and no request goes out while the instrument is still answering: the
// replies never fall one request behind, and the cycle is never shorter than the line allows.
TEST_F(LinkTest, LateAnswerDuringRetryNeverShiftsTheReplies)
{
    link.SetLongFrames();
    link.SetRetryCount(3);
    // The instrument's answers on the line, from their first character's arrival to their end.
    std::vector<std::pair<double, double>> answers;
    std::size_t sentWhileBusy = 0; // requests that started after an answer had begun arriving
    port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
        const double wireStart = w.wireEndMs - static_cast<double>(w.bytes.size()) * kChar;
        for (const auto& [from, until] : answers)
            if (wireStart >= from && wireStart < until)
                ++sentWhileBusy;
        const std::uint8_t command = w.bytes[5 + 6];
        const auto answer = OnWire({ 0x86, 0xA6, 0x7C, 0x00, 0x12, 0x34, command, 0x03, 0x00, 0x00, command });
        // The first request is answered after its reply window has closed.
        const double start = w.wireEndMs + (p.Writes().size() == 1 ? 310.0 : 20.0);
        p.Deliver(answer, start);
        answers.emplace_back(start + kChar, start + static_cast<double>(answer.size()) * kChar);
    };

    link.PrepareLine();
    for (int cycle = 0; cycle < 4; ++cycle) {
        for (const std::uint8_t command : { 1, 2 }) {
            link.BuildRequest(command, 0, "");
            ASSERT_EQ(link.RunTransaction(1), 0) << cycle;
            EXPECT_EQ(link.Reply()[6], command) << "cycle " << cycle;
            EXPECT_EQ(link.ReplyInt(2, 1), command) << "cycle " << cycle;
        }
    }
    EXPECT_GE(port.Writes().size(), 9u) << "one retry";
    EXPECT_EQ(sentWhileBusy, 0u);
}

struct ListenCase {
    const char* name;
    const char* frame; // arriving while the first request waits for a quiet line
    enum { AtOnce, Rt1AfterFrame, Unchanged } when;
};

class ListeningTest : public LinkTest, public testing::WithParamInterface<ListenCase> { };

// While listening, another master's reply or burst hands the line over at once; a request or
// our own burst restarts RT1; a reply to us or an expanded frame leaves the timer alone.
TEST_P(ListeningTest, FramesOnTheLineDecideWhenToSend)
{
    const auto& c = GetParam();
    link.BuildRequest(15, 0, "");
    link.PrepareLine(); // quiet line at 1610
    const auto frame = OnWire(Bytes(c.frame));
    port.Deliver(frame, 1100.0);
    const double frameEnd = 1100.0 + static_cast<double>(frame.size()) * kChar;
    port.replies = { Ack() };
    ASSERT_EQ(link.RunTransaction(1), 0);
    ASSERT_EQ(port.Writes().size(), 1u);
    const double expected = c.when == ListenCase::AtOnce ? frameEnd
        : c.when == ListenCase::Rt1AfterFrame            ? std::floor(frameEnd) + 305
                                                         : 1610.0;
    EXPECT_DOUBLE_EQ(port.Writes()[0].startMs, expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, ListeningTest,
    testing::Values(ListenCase { "AckToOtherMaster", "06 00 0F 02 00 00", ListenCase::AtOnce },
        ListenCase { "BurstFromOtherMaster", "01 40 01 02 00 00", ListenCase::AtOnce },
        ListenCase { "AckToOtherMasterInBurstMode", "06 40 0F 02 00 00", ListenCase::Rt1AfterFrame },
        ListenCase { "Request", "02 00 00 00", ListenCase::Rt1AfterFrame },
        ListenCase { "BurstToUs", "01 C0 01 02 00 00", ListenCase::Rt1AfterFrame },
        ListenCase { "AckToUs", "06 80 0F 02 00 00", ListenCase::Unchanged },
        ListenCase { "Expanded", "26 80 EE 00 00", ListenCase::Unchanged }),
    [](const auto& tc) { return std::string(tc.param.name); });

// A burst to the other master hands the line over and reports burst mode; a time-out while
// the device bursts leaves the line quiet for the full RT1.
TEST_F(LinkTest, TimeoutInBurstModeWaitsRt1)
{
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    const auto burst = OnWire(Bytes("81 66 7C 00 12 34 01 02 00 00"));
    port.Deliver(burst, 1100.0);
    port.replies = { std::nullopt, Ack() };
    ASSERT_EQ(link.RunTransaction(1), 0);
    ASSERT_EQ(port.Writes().size(), 2u);
    EXPECT_DOUBLE_EQ(port.Writes()[0].startMs, 1100.0 + static_cast<double>(burst.size()) * kChar);
    EXPECT_DOUBLE_EQ(port.Writes()[1].startMs, LastTimeout()->startMs + 305);
}

TEST_F(LinkTest, RetriesThenAsksAndNoDisconnects)
{
    struct Case {
        int retries;
        std::deque<bool> answers;
        std::size_t writes;
        int questions;
    };
    for (const auto& c : { Case { 3, { true }, 6, 2 }, Case { 2, {}, 2, 1 }, Case { 0, {}, 0, 1 } }) {
        port.ClearWrites();
        events = {};
        events.answers = c.answers;
        state.Connected = true;
        link.SetRetryCount(c.retries);
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        EXPECT_EQ(link.RunTransaction(1), -1);
        EXPECT_EQ(port.Writes().size(), c.writes) << c.retries;
        EXPECT_EQ(events.lines.size(), c.writes) << "one echo per attempt";
        EXPECT_EQ(events.questions, c.questions);
        EXPECT_FALSE(state.Connected);

        // Declined: later transactions send and log nothing.
        EXPECT_EQ(link.RunTransaction(1), -1);
        EXPECT_EQ(port.Writes().size(), c.writes);
        EXPECT_EQ(events.lines.size(), c.writes);
    }
}

TEST_F(LinkTest, EchoLines)
{
    SetRole(false);
    link.SetPreambles(15);
    link.BuildRequest(0, 0, "");
    link.PrepareLine();
    port.replies = { std::nullopt, ShortAck(0) };
    ASSERT_EQ(link.RunTransaction(1), 0);
    EXPECT_EQ(events.lines, (std::vector<std::string> { "15*FF 0200000002", "15*FF 0200000002" }));

    // Flag 255 leaves no echo, on a failed attempt as on the successful one.
    events.lines.clear();
    link.SetPreambles(5);
    link.SetLongFrames();
    link.BuildRequest(1, 0, "");
    port.replies = { std::nullopt, LongAck(1) };
    ASSERT_EQ(link.RunTransaction(255), 0);
    EXPECT_TRUE(events.lines.empty());
    link.EchoRequest();
    EXPECT_EQ(events.lines, std::vector<std::string> { "5*FF 82267C0012340100FF" });
}

TEST_F(LinkTest, RefusedSends)
{
    // Not connected: nothing sent, nothing logged.
    state.Connected = false;
    link.BuildRequest(15, 0, "");
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_TRUE(events.lines.empty());
    state.Connected = true;

    // No port, or no frame that fits: the send is refused with its log line and echo.
    link.AttachPort(nullptr);
    EXPECT_EQ(link.SendRequest(), -1);
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(events.lines, (std::vector<std::string> { "\n*** Unable to send message\n", "5*FF 02800F008D" }));

    link.AttachPort(&port);
    events.lines.clear();
    EXPECT_EQ(link.BuildRequest(15, 200, ""), -1);
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(events.lines, (std::vector<std::string> { "\n*** Unable to send message\n", "5*FF " }));
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(events.questions, 0);
}

// A write that fails or is short fails the attempt like a time-out: the line is left quiet
// for RT1 after the bytes that went out, then the attempt is repeated.
TEST_F(LinkTest, FailedOrShortWriteFailsTheAttempt)
{
    for (const int result : { -1, 3 }) {
        port.ClearWrites();
        events.lines.clear();
        clock.Advance(5000);
        const double prepared = std::floor(clock.NowMs());
        port.SetWriteResult(result);
        port.failingWrites = 1;
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        port.replies = { std::nullopt, Ack() };
        ASSERT_EQ(link.RunTransaction(1), 0) << result;
        ASSERT_EQ(port.Writes().size(), 2u);
        const double sentMs = result > 0 ? std::floor(result * 9.16666) : 0.0;
        EXPECT_DOUBLE_EQ(port.Writes()[1].startMs, prepared + 610 + sentMs + 305) << result;
        ASSERT_EQ(events.lines.size(), 3u);
        EXPECT_NE(events.lines[0].find("write failed"), std::string::npos) << events.lines[0];
        EXPECT_EQ(events.lines[1], events.lines[2]) << "each attempt echoed";
    }
}

TEST_F(LinkTest, BadCheckByteReplyIsRetried)
{
    auto corrupt = Ack();
    corrupt.back() ^= 0x20;
    port.replies = { corrupt, Ack() };
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    EXPECT_EQ(link.RunTransaction(1), 0);
    EXPECT_EQ(port.Writes().size(), 2u);
    EXPECT_EQ(link.Receiver().Counters().badCheckByte, 1u);
}

// A line that never falls silent and never carries a frame (noise, a stuck 0xFF) ends each
// attempt when its reply window closes instead of holding the link for ever.
TEST_F(LinkTest, EndlessNoiseEndsTheAttemptAtTheWindow)
{
    for (const std::uint8_t noise : { std::uint8_t { 0x00 }, std::uint8_t { 0xFF } }) {
        port.ClearWrites();
        state.Connected = true;
        link.SetRetryCount(2);
        port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
            p.Deliver(std::vector<std::uint8_t>(20000, noise), w.wireEndMs); // three minutes of line
        };
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        EXPECT_EQ(link.RunTransaction(1), -1) << int { noise };
        ASSERT_EQ(port.Writes().size(), 2u) << "each attempt ended and the next one was sent";
        EXPECT_LT(port.Writes()[1].startMs - port.Writes()[0].startMs, 1000.0) << "the window, not the noise";
        EXPECT_FALSE(state.Connected);
    }
}

// A window handles its events while the link waits: the link lets it every 20 ms of its clock
// at the longest (a slice, plus the wait already begun), whether the line is silent or brings
// a byte every character time, and to the last attempt of the transaction.
TEST_F(LinkTest, WaitsLetTheWindowHandleItsEventsThroughout)
{
    const struct {
        const char* line;
        std::function<void(test::ScriptedDevicePort&, const VirtualPort::Written&)> answer;
    } cases[] = {
        { "silent", nullptr },
        { "noise",
            [](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
                p.Deliver(std::vector<std::uint8_t>(2000, 0x00), w.wireEndMs);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        port.ClearWrites();
        state.Connected = true;
        link.SetRetryCount(2);
        port.onWrite = c.answer;
        std::vector<double> calls;
        events.onKeepResponsive = [&] { calls.push_back(clock.NowMs()); };
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        const double startMs = clock.NowMs();
        EXPECT_EQ(link.RunTransaction(1), -1);
        ASSERT_EQ(port.Writes().size(), 2u);
        ASSERT_FALSE(calls.empty());
        calls.insert(calls.begin(), startMs);
        double longest = 0;
        for (std::size_t i = 1; i < calls.size(); ++i)
            longest = std::max(longest, calls[i] - calls[i - 1]);
        EXPECT_LE(longest, 40.0);
        // The last attempt's wait for its reply too.
        EXPECT_GT(calls.back(), port.Writes()[1].wireEndMs);
    }
    events.onKeepResponsive = nullptr;
}

// Another master's requests, or burst frames carrying this master's bit, every 200 ms (well
// inside RT1) for ten minutes restart the line timer for ever: each attempt gives up its wait for a free line at
// the stated limit, sends nothing, and the transaction ends as a time-out within its bound.
TEST_F(LinkTest, EndlessForeignTrafficEndsTheTransactionWithinItsBound)
{
    const std::vector<std::vector<std::uint8_t>> frames {
        OnWire({ 0x02, 0x00, 0x00, 0x00 }), // the other master's command 0
        OnWire({ 0x01, 0xC0, 0x01, 0x07, 0x00, 0x00, 0x0C, 0x41, 0xC8, 0x00, 0x00 }), // burst, our bit
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(testing::PrintToString(frame));
        port.ClearWrites();
        events.lines.clear();
        state.Connected = true;
        for (double at = clock.NowMs(); at < clock.NowMs() + 600000.0; at += 200.0)
            port.Deliver(frame, at);
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        const double start = clock.NowMs();
        EXPECT_EQ(link.RunTransaction(1), -1);
        const double bound = link.RetryCount()
            * (TransactionEngine::LineWaitLimitMs(link.Receiver().Rt1(), std::nullopt) + link.Receiver().Rt1()
                + ReplyReceiver::kLongestFrameMs);
        EXPECT_LE(clock.NowMs() - start, bound);
        EXPECT_TRUE(port.Writes().empty()) << "the line was never free";
        EXPECT_EQ(std::count(events.lines.begin(), events.lines.end(), "*** Line never free: another master's traffic"),
            link.RetryCount());
        EXPECT_EQ(events.questions, 1);
        EXPECT_FALSE(state.Connected);
        events.questions = 0;
        clock.Advance(600000.0); // past the script: PrepareLine drops what is left of it
    }
}

// The gap time ends a reception: a frame whose bytes pause for 18 ms or more is dropped. A
// byte already queued when this side looks was not late, however late this side wakes up
// (a busy machine): only a silence on the line itself cuts the frame.
TEST_F(LinkTest, GapTimeSplitsReceptionOnlyForASilentLine)
{
    struct Case {
        double wakeLatenessMs;
        double pauseMs; // added to the character time between bytes 8 and 9
        bool answered;
    };
    for (const Case& c : { Case { 0, 8.5, true }, Case { 0, 9.5, false }, Case { 30, 0, true }, Case { 30, 8.5, true },
             Case { 30, 100, false } }) {
        port.ClearWrites();
        events = {};
        state.Connected = true;
        link.SetRetryCount(1);
        port.SetWakeLatenessMs(c.wakeLatenessMs);
        port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
            const auto reply = Ack();
            const std::vector<std::uint8_t> head(reply.begin(), reply.begin() + 8);
            const std::vector<std::uint8_t> tail(reply.begin() + 8, reply.end());
            p.Deliver(head, w.wireEndMs + 20);
            p.Deliver(tail, w.wireEndMs + 20 + 8 * kChar + c.pauseMs);
        };
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        EXPECT_EQ(link.RunTransaction(1), c.answered ? 0 : -1) << c.wakeLatenessMs << " " << c.pauseMs;
    }
    EXPECT_EQ(link.Receiver().Counters().cutByGap, 2u);
}

// An ACK to this master without response code and device status is no reply: it is counted
// and the attempt fails, so the request goes out again.
TEST_F(LinkTest, AckWithoutStatusIsRetried)
{
    for (const char* frame : { "06 80 0F 00", "06 80 0F 01 00" }) {
        port.ClearWrites();
        port.replies = { OnWire(Bytes(frame)), Ack() };
        link.BuildRequest(15, 0, "");
        link.PrepareLine();
        EXPECT_EQ(link.RunTransaction(1), 0) << frame;
        EXPECT_EQ(port.Writes().size(), 2u) << frame;
    }
    EXPECT_EQ(link.Receiver().Counters().noStatus, 2u);
    // The same frame to the other master still hands the line over; it is not counted.
    port.ClearWrites();
    port.replies = { OnWire(Bytes("06 00 0F 00")), Ack() };
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    EXPECT_EQ(link.RunTransaction(1), 0);
    EXPECT_EQ(link.Receiver().Counters().noStatus, 2u);
}

// The counters tell retries apart from first-time answers. A transaction started inside
// another one (from events handled while it runs) throws instead of mixing the link state,
// and the outer one goes on undisturbed.
TEST_F(LinkTest, CountsAttemptsAndRefusesNesting)
{
    link.SetRetryCount(2);
    int nestedThrows = 0;
    port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
        if (p.Writes().size() == 1) {
            try {
                link.RunTransaction(1);
            } catch (const std::logic_error&) {
                ++nestedThrows;
            }
            return; // the first attempt gets no reply
        }
        p.Deliver(Ack(), w.wireEndMs + 20);
    };
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    ASSERT_EQ(link.RunTransaction(1), 0);
    EXPECT_EQ(nestedThrows, 1);
    EXPECT_EQ(port.Writes().size(), 2u);
    const TransactionCounters& stats = link.TransactionStats();
    EXPECT_EQ(stats.transactions, 1u);
    EXPECT_EQ(stats.attempts, 2u);
    EXPECT_EQ(stats.failedAttempts, 1u);
    EXPECT_EQ(stats.failedCycles, 0u);

    // Finished, a transaction may start again; a cycle without a reply is counted.
    port.onWrite = nullptr;
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(stats.transactions, 2u);
    EXPECT_EQ(stats.failedAttempts, 3u);
    EXPECT_EQ(stats.failedCycles, 1u);
}

TEST_F(LinkTest, TraceRecordsTrafficAndErrors)
{
    SetRole(false);
    link.ClearFrameTrace();
    port.SetWriteDurationMs(50);
    const auto reply = Ack();
    port.onWrite = [&](test::ScriptedDevicePort& p, const VirtualPort::Written& w) {
        p.InjectErrorFlags(kParityError | kOverrunError);
        p.Deliver(reply, w.wireEndMs + 20);
    };
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    ASSERT_EQ(link.RunTransaction(1), 0);

    const auto& entries = link.Trace().Entries();
    ASSERT_EQ(entries.size(), 2u);
    const auto& sent = entries[0];
    const double t0 = port.Writes()[0].startMs;
    EXPECT_EQ(sent.byteCount, 10);
    EXPECT_EQ(sent.bytes, port.Writes()[0].bytes);
    EXPECT_DOUBLE_EQ(sent.startMs, t0 + 9.167);
    EXPECT_DOUBLE_EQ(sent.endMs, t0 + 10 * 9.167);
    EXPECT_EQ(sent.errorPosition, 0xFF);

    const auto& received = entries[1];
    EXPECT_EQ(received.bytes, reply);
    EXPECT_EQ(received.byteCount, static_cast<int>(reply.size()));
    EXPECT_DOUBLE_EQ(received.startMs, port.Writes()[0].wireEndMs + 20 + kChar);
    EXPECT_DOUBLE_EQ(received.endMs, ReplyEnd(0, reply.size()));
    EXPECT_EQ(received.errorPosition, 0);
    EXPECT_EQ(received.errorFlags, kParityError | kOverrunError);
}

// last + gap - last can come out a hair below gap in doubles; the wait must still end.
TEST(ReceiveBytesTest, GapEndsDespiteRounding)
{
    const double last = 1000.0411;
    ASSERT_LT((last + 30) - last, 30.0);
    VirtualClock clock(last - VirtualPort::kCharMs);
    test::RecordingEvents events;
    ConnectionState state;
    ReplyReceiver receiver(clock, events, state);
    VirtualPort port(clock);
    port.Open("virtual");
    receiver.AttachPort(&port);
    receiver.SetGapTime(30);
    port.Deliver(Bytes("FF"), clock.NowMs());
    clock.AdvanceTo(last);
    EXPECT_FALSE(receiver.ReceiveBytes(1));
    EXPECT_GE(std::floor(clock.NowMs() - last), 30.0);
    EXPECT_LT(clock.NowMs() - last, 30.01);
}

TEST(FrameTraceTest, KeepsTheMostRecentEntries)
{
    FrameTrace trace;
    for (int i = 0; i < 10001; ++i) {
        TraceEntry e;
        e.byteCount = i;
        trace.Add(std::move(e));
    }
    EXPECT_EQ(trace.Size(), FrameTrace::kCapacity);
    EXPECT_EQ(trace.Entries().front().byteCount, 2);
    EXPECT_EQ(trace.Entries().back().byteCount, 10000);
    EXPECT_EQ(trace.Dropped(), 2u);
    trace.Clear();
    EXPECT_EQ(trace.Size(), 0u);
}

TEST_F(LinkTest, BurstIndicatorsFollowChanges)
{
    port.replies = { Ack(0x40), Ack(0x40), Ack(), Ack(), Ack(0x40) };
    link.BuildRequest(15, 0, "");
    link.PrepareLine();
    std::vector<bool> modes;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(link.RunTransaction(1), 0);
        modes.push_back(link.BurstMode());
    }
    EXPECT_EQ(modes, (std::vector<bool> { true, true, false, false, true }));
    EXPECT_EQ(events.bursts, (std::vector<bool> { true, false, true }));
}

// Discovery probes without Connected: one send, one echo, one wait per polling address.
TEST_F(LinkTest, ProbesFindTheFirstAnsweringAddress)
{
    state.Connected = false;
    link.SetShortFrames();
    link.SetPreambles(15);
    EXPECT_EQ(link.AwaitReply(), -1) << "no request outstanding";
    port.replies = { std::nullopt, std::nullopt, ShortAck(0, 2) };
    link.PrepareLine();
    int found = -1;
    for (int address = 0; address < 16 && found < 0; ++address) {
        link.LoadRawFrame(5, Format("02%02x000000", address + 0x80));
        link.SendRequest();
        link.EchoRequest();
        if (link.AwaitReply() == 0)
            found = address;
    }
    EXPECT_EQ(found, 2);
    ASSERT_EQ(port.Writes().size(), 3u);
    EXPECT_EQ(port.Writes()[2].bytes, OnWire({ 0x02, 0x82, 0x00, 0x00 }, 15));
    EXPECT_EQ(events.lines.back(), "15*FF 0282000080");
    // After a silent probe the next goes out RT1 - 304 = 1 ms after the window closed.
    EXPECT_DOUBLE_EQ(port.Writes()[1].startMs, std::floor(port.Writes()[0].startMs + 20 * 9.16666 + 305) + 1);
}

TEST_F(LinkTest, LogPrintfCutsAt600Characters)
{
    const std::string longText(700, 'x');
    link.LogPrintf("%s", longText.c_str());
    link.LogPrintf("value %d", 42);
    ASSERT_EQ(events.lines.size(), 2u);
    EXPECT_EQ(events.lines[0], std::string(599, 'x'));
    EXPECT_EQ(events.lines[1], "value 42");
}

struct FloodCase {
    const char* name;
    const char* frame; // sent back to back for a minute, with its check byte as given
};

class FloodTest : public LinkTest, public testing::WithParamInterface<FloodCase> { };

// A line busy with frames that never make a good one (a wrong check byte, a byte count too
// large for any reply, expansion bytes) never holds a transaction: each reception ends after
// the longest frame, the attempts time out, the question comes, and the log says why.
TEST_P(FloodTest, EndlessInvalidFramesEndTheAttemptsInBoundedTime)
{
    link.SetLongFrames();
    link.BuildRequest(1, 0, "");
    link.SetRetryCount(3);
    const double start = clock.NowMs();
    const auto frame = Bytes(GetParam().frame);
    std::vector<std::uint8_t> flood;
    while (static_cast<double>(flood.size()) * kChar < 60000.0)
        flood.insert(flood.end(), frame.begin(), frame.end());
    port.Deliver(flood, start);
    link.PrepareLine();

    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(events.questions, 1);
    EXPECT_EQ(port.Writes().size(), 3u);
    EXPECT_LT(clock.NowMs() - start, 10000.0) << "three attempts, each bounded";
    const bool busyLogged = std::any_of(events.lines.begin(), events.lines.end(),
        [](const std::string& l) { return l.starts_with("*** Line busy with invalid frames"); });
    // Frames with expansion bytes are whole frames: each one ends its reception.
    EXPECT_EQ(busyLogged, std::string(GetParam().name) != "ExpansionBytes");
}

INSTANTIATE_TEST_SUITE_P(Frames, FloodTest,
    testing::Values(FloodCase { "BadCheckByte", "FF FF FF FF FF 86 A6 7C 00 12 34 01 07 00 00 07 41 C8 00 00 00" },
        FloodCase { "ByteCount255", "FF FF FF 86 A6 7C 00 12 34 01 FF 00 00 00 00" },
        FloodCase { "ExpansionBytes", "FF FF FF E6 A6 7C 00 12 34 11 22 33 01 02 00 00 19" }),
    [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
} // namespace lw
