/*
 * Runs one request-reply exchange over the receiver's port. RunTransaction refuses nested calls
 * and informs the observer. RunCycles repeats SendRequest and AwaitReply up to the retry count in
 * each cycle, and asks the events sink whether to reconnect when a whole cycle fails. SendRequest
 * waits for the receiver to report a free line, writes preambles and frame in one write, adds a
 * trace entry, and arms the receiver's line timer as the reply window. The receiver's state and
 * timer are shared throughout, and each step leaves them set for the next.
 */
#include "TransactionEngine.h"

#include "CarrierSource.h"
#include "DeviceStatus.h"
#include "Format.h"
#include "ReplyCodec.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace lw {

namespace {

std::int64_t WholeMs(double ms)
{
    // Timers take whole milliseconds: 12.9 gives 12 and -0.5 gives -1.
    return static_cast<std::int64_t>(std::floor(ms));
}

} // namespace

void TransactionEngine::PrepareLine()
{
    if (SerialPort* port = receiver_.Port())
        port->PurgeReceive();
    // Twice RT1 of quiet is needed before SendRequest sees the line as free.
    receiver_.StartLineTimer(WholeMs(receiver_.NowMs()), 2 * receiver_.Rt1());
    receiver_.SetState(LinkState::Listening);
}

int TransactionEngine::SendRequest()
{
    SerialPort* port = receiver_.Port();
    if (port == nullptr || !encoder_.FrameFits())
        return kRefused;

    // A port with a reply time-out of its own has no line to wait for: what has arrived is taken in.
    const PortTiming timing = port->Timing();
    const std::optional<double> replyTimeout
        = timing.kind == PortTiming::Kind::ReplyTimeout ? std::optional<double>(timing.replyTimeoutMs) : std::nullopt;
    if (replyTimeout)
        receiver_.StartLineTimer(WholeMs(receiver_.NowMs()), 0);
    // For a reply time-out port of 2000 ms, the wait for a free line ends 2000 ms from now.
    const double lineDeadline = receiver_.NowMs() + LineWaitLimitMs(receiver_.Rt1(), replyTimeout);
    while (receiver_.State() != LinkState::LineFree) {
        // A line never freed counts as a time-out, but nothing is written.
        if (receiver_.ReceiveStep(lineDeadline) == ReceiveResult::kLineNeverFree) {
            LogPrintf("*** Line never free: another master's traffic");
            receiver_.RecordTimeout();
            return kLineNeverFree;
        }
    }
    receiver_.AwaitQuietLine();

    // FrameFits was checked above, before the preambles and frame are copied into this fixed
    // buffer.
    std::array<std::uint8_t, RequestEncoder::kTransmitBufferSize> buffer {};
    const auto preambles = static_cast<std::size_t>(encoder_.Preambles());
    const auto frame = encoder_.Frame();
    const std::size_t n = preambles + frame.size();
    std::fill_n(buffer.begin(), preambles, std::uint8_t { 0xFF });
    std::copy(frame.begin(), frame.end(), buffer.begin() + static_cast<std::ptrdiff_t>(preambles));

    // The observer hears Sending once per transaction, before the first write only; retries are
    // not announced again. announced_ is reset in RunTransaction.
    if (observer_ && !announced_) {
        announced_ = true;
        observer_(TransactionPhase::Sending, frame, {});
    }
    const double t0 = receiver_.NowMs();
    const int written = port->Write(buffer.data(), n);
    const double t1 = receiver_.NowMs();

    // A write that returns -1 counts as 0 bytes sent.
    const std::size_t sent = written > 0 ? static_cast<std::size_t>(written) : 0;
    TraceEntry entry;
    entry.kind = TraceKind::Request;
    entry.byteCount = static_cast<std::int32_t>(std::min(sent, n));
    entry.bytes.assign(buffer.begin(), buffer.begin() + entry.byteCount);
    // Trace times are estimated from the write's start: 10 bytes end at t0 + 10 × kTraceCharMs.
    entry.startMs = t0 + ReplyReceiver::kTraceCharMs;
    entry.endMs = t0 + entry.byteCount * ReplyReceiver::kTraceCharMs;
    entry.carrier = TakeCarriers(*port, CarrierSource::Carried::Sent);
    receiver_.Trace().Add(std::move(entry));

    if (written != static_cast<int>(n)) {
        // Part of a frame may be on the line: no reply can come, so the attempt fails like a
        // time-out and the line is left quiet for RT1 after the bytes that did go out.
        LogPrintf("*** Port write failed: %d of %zu bytes sent", written < 0 ? 0 : written, n);
        receiver_.RecordTimeout();
        // This is the time the bytes written still need on the wire after the write returned.
        // Twenty bytes take 183.3 ms; if the write took 3 ms, the line stays quiet for 180 + RT1
        // ms.
        const double onLine = static_cast<double>(std::min(sent, n)) * kCharMs - (t1 - t0);
        receiver_.StartLineTimer(WholeMs(t1), WholeMs(std::max(0.0, onLine)) + receiver_.Rt1());
        receiver_.SetState(LinkState::Listening);
        return kWriteFailed;
    }

    receiver_.ExpectReplyTo(ReplyMatch::ForRequest(frame));
    // Without a port time-out, the window covers the request's estimated transmit time left after
    // the write, plus kReplyWindowMs. For 25 bytes and a 1 ms write, 229.17 - 1 + 305 gives 533
    // ms.
    receiver_.StartLineTimer(WholeMs(t1),
        replyTimeout ? WholeMs(*replyTimeout) : WholeMs(static_cast<double>(n) * kCharMs - (t1 - t0) + kReplyWindowMs));
    receiver_.SetState(LinkState::AwaitingReply);
    return kSent;
}

int TransactionEngine::AwaitReply()
{
    if (receiver_.State() != LinkState::AwaitingReply)
        return -1;
    // Only one receive step is taken, and only a reply addressed to this master counts as success.
    if (receiver_.ReceiveStep() != ReceiveResult::kAckToUs)
        return -1;
    ReportDeviceStatus();
    return 0;
}

int TransactionEngine::RunTransaction(int echoFlag)
{
    if (!state_.Connected)
        return -1;
    if (running_)
        throw std::logic_error("a transaction was started while another one is running");
    running_ = true;
    // Done clears running_ on every exit path, including an exception thrown from inside
    // RunCycles.
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done { running_ };

    ++counters_.transactions;
    announced_ = false;
    const int result = RunCycles(echoFlag);
    // Ended is sent only if Sending was; the reply span is empty unless the transaction succeeded.
    if (observer_ && announced_)
        observer_(TransactionPhase::Ended, encoder_.Frame(),
            result == 0 ? receiver_.Reply() : std::span<const std::uint8_t>());
    return result;
}

int TransactionEngine::RunCycles(int echoFlag)
{
    for (;;) {
        for (int attempt = 0; attempt < retryCount_; ++attempt) {
            const int sent = SendRequest();
            // A refused send ends the transaction at once, without retries or the reconnect
            // question.
            if (sent == kRefused) {
                LogPrintf("\n*** Unable to send message\n");
                EchoRequest();
                return -1;
            }
            // A line that never came free is neither counted nor echoed as an attempt, but it
            // still counts as a failed attempt.
            if (sent != kLineNeverFree) {
                ++counters_.attempts;
                if (echoFlag != kEchoSuppressed)
                    EchoRequest();
            }
            if (sent == kSent && AwaitReply() == 0)
                return 0;
            ++counters_.failedAttempts;
        }
        ++counters_.failedCycles;
        // Declining to reconnect clears Connected, so later RunTransaction calls return -1
        // straight away.
        if (!events_.AskReconnect()) {
            state_.Connected = false;
            return -1;
        }
        // Retrying on a descriptor that has hung up can never succeed.
        if (const SerialPort* port = receiver_.Port(); port != nullptr && port->Failed())
            events_.ReopenPort();
    }
}

void TransactionEngine::ReportDeviceStatus()
{
    const ReplyCodec reply(receiver_.Reply());
    // The device status is read only when the response code says one is carried.
    const auto responseCode = static_cast<std::uint8_t>(reply.ReplyInt(0, 1));
    if (CarriesDeviceStatus(responseCode))
        events_.DeviceStatusReceived(static_cast<std::uint8_t>(reply.ReplyInt(1, 1)));
}

void TransactionEngine::EchoRequest()
{
    // With 5 preambles and frame 02 80 00 00 82, the line reads "5*FF 0280000082".
    std::string line = Format("%d*FF ", encoder_.Preambles());
    for (const std::uint8_t byte : encoder_.Frame())
        line += Format("%2.2X", static_cast<unsigned>(byte));
    events_.Log(line);
}

void TransactionEngine::LogPrintf(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    LogPrintfV(fmt, args);
    va_end(args);
}

void TransactionEngine::LogPrintfV(const char* fmt, std::va_list args)
{
    std::array<char, 600> buffer {};
    // Only the length FormatInto returns is taken from the fixed 600-character buffer.
    const std::size_t length = FormatInto(buffer.data(), buffer.size(), fmt, args);
    events_.Log(std::string(buffer.data(), length));
}

} // namespace lw
