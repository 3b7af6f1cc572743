#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "Format.h"
#include "LinkEvents.h"
#include "ReplyReceiver.h"
#include "RequestEncoder.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace lw {

// What the transactions did since the link was made; tests and benchmarks read retries here
// instead of counting frames.
struct TransactionCounters {
    std::uint64_t transactions = 0; // RunTransaction calls that sent something
    std::uint64_t attempts = 0; // requests written
    std::uint64_t failedAttempts = 0; // attempts without a reply: each one is retried or ends a cycle
    std::uint64_t failedCycles = 0; // cycles that ended with the reconnect question
};

// Told twice of each transaction that sends something: Sending right before its request first
// goes to the port (the reply empty), Ended when it is over, with the reply frame or empty when
// no reply came. The write journal listens here, so every write is recorded before it goes,
// whoever sends it.
enum class TransactionPhase { Sending, Ended };
using TransactionObserver = std::function<void(
    TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply)>;

// One request-reply exchange: sends the encoder's frame with its preambles when the line is
// free, waits for the reply, retries up to RetryCount attempts per cycle and asks whether to
// go on when a cycle fails. Echoes each request to the log.
class TransactionEngine {
public:
    static constexpr double kCharMs = 9.16666; // reply-window estimate per character
    // The reply window stays open this long after the request has left the wire.
    static constexpr double kReplyWindowMs = 305.0;
    static constexpr int kEchoSuppressed = 255;

    // SendRequest results.
    static constexpr int kSent = 0;
    static constexpr int kRefused = -1; // nothing written: no port, or no frame that fits
    static constexpr int kWriteFailed = 1; // the write failed or was short: the attempt fails
    static constexpr int kLineNeverFree = 2; // nothing written: others' frames held the line
    // Other masters' traffic may hold the line this long before an attempt is given up: RT1
    // after the longest request and the longest reply another master can exchange. A port
    // with a reply time-out of its own waits that long instead. A transaction therefore ends,
    // whatever the line carries, within RetryCount x (this wait + RT1 + the reply window).
    static double LineWaitLimitMs(int rt1Ms, std::optional<double> replyTimeoutMs)
    {
        return replyTimeoutMs ? *replyTimeoutMs : 2 * ReplyReceiver::kLongestFrameMs + rt1Ms;
    }

    TransactionEngine(RequestEncoder& encoder, ReplyReceiver& receiver, ConnectionState& state, LinkEvents& events)
        : encoder_(encoder)
        , receiver_(receiver)
        , state_(state)
        , events_(events)
    {
    }

    // Empties the receive queue, restarts the line timer with twice RT1 and listens, so the
    // next send first waits for a quiet line (even if a probe's reply was never awaited).
    void PrepareLine();
    // Waits until the line is free (at most LineWaitLimitMs), writes preambles and frame in one
    // write and opens the reply window. See the result codes above.
    int SendRequest();
    // 0 when a reply for this master arrives in the reply window; -1 otherwise, at once when
    // no request is outstanding.
    int AwaitReply();
    // 0 on a reply; -1 when not connected, when the send is refused, or when the user declines
    // to reconnect (which clears Connected). echoFlag 255 suppresses the request echo.
    // Transactions never nest: one started while another runs (from events handled inside
    // it) throws std::logic_error instead of interleaving the link state.
    int RunTransaction(int echoFlag);

    // Logs "<preambles>*FF <frame bytes in upper-case hex>".
    void EchoRequest();
    // Formats into a 600-character buffer and logs the result as one line.
    void LogPrintf(const char* fmt, ...) LW_PRINTF_FORMAT(2, 3);
    void LogPrintfV(const char* fmt, std::va_list args) LW_PRINTF_FORMAT(2, 0);

    void SetRetryCount(int count) { retryCount_ = count; }
    int RetryCount() const { return retryCount_; }
    const TransactionCounters& Counters() const { return counters_; }
    void SetObserver(TransactionObserver observer) { observer_ = std::move(observer); }

private:
    void ReportDeviceStatus();
    int RunCycles(int echoFlag);

    RequestEncoder& encoder_;
    ReplyReceiver& receiver_;
    ConnectionState& state_;
    LinkEvents& events_;
    int retryCount_ = 3;
    bool running_ = false;
    bool announced_ = false; // the observer was told this transaction is sending
    TransactionCounters counters_;
    TransactionObserver observer_;
};

} // namespace lw
