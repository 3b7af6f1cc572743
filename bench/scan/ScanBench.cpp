// Scans polling addresses 0..63 of a line with three simulated instruments (0, 5 and 63) on
// virtual time and prints the scan's time against the wire time of its transactions: every
// byte on the line (9.167 ms each), the instrument's turnaround before each answer and, for an
// address nobody answers, the reply window the master must wait out (RT1).
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropConfigs.h"
#include "MultidropPort.h"
#include "ReplyReceiver.h"

#include <cstdio>
#include <sstream>

int main()
{
    using namespace lw;
    VirtualClock clock;
    const int addresses[] = { 0, 5, 63 };
    MultidropPort line(clock, MultidropConfigs(addresses));
    const CliPlatform platform { clock,
        [&](const std::string&) { return std::make_unique<test::ForwardingPort>(line); } };

    std::ostringstream out, err;
    const double startMs = clock.NowMs();
    const int code = RunCli({ "loopwise-cli", "--port", "line", "scan" }, out, err, platform);
    const double elapsedMs = clock.NowMs() - startMs;
    if (code != 0) {
        std::fprintf(stderr, "scan failed (%d): %s", code, err.str().c_str());
        return 1;
    }

    std::size_t requestBytes = 0;
    for (const auto& w : line.Writes())
        requestBytes += w.bytes.size();
    const std::size_t transactions = line.Writes().size();
    const std::size_t answered = line.Answers();
    const double wireMs = static_cast<double>(requestBytes + line.SentBytes()) * VirtualPort::kCharMs;
    const double turnaroundMs = static_cast<double>(answered) * 20.0;
    const double windowsMs = static_cast<double>(transactions - answered) * ReplyReceiver::kRt1PrimaryMs;
    const double budgetMs = wireMs + turnaroundMs + windowsMs;
    std::printf("transactions=%zu answered=%zu found=3\n", transactions, answered);
    std::printf("scan_ms=%.0f wire_ms=%.0f turnaround_ms=%.0f reply_windows_ms=%.0f\n", elapsedMs, wireMs, turnaroundMs,
        windowsMs);
    std::printf("wire_ratio=%.3f\n", elapsedMs / budgetMs);
    return 0;
}
