// Saves the whole configuration of a simulated instrument on virtual time and prints the
// save's time against the wire time of its transactions: every byte on the line (9.167 ms
// each) and the instrument's turnaround before each answer.
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropPort.h"
#include "TemporaryDataHome.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

int main()
{
    using namespace lw;
    test::TemporaryDataHome home; // the file and any journal stay out of the user's folders
    VirtualClock clock;
    const TransmitterConfig configs[] = { { .pollingAddress = 0 } };
    MultidropPort line(clock, configs);
    const CliPlatform platform { clock,
        [&](const std::string&) { return std::make_unique<test::ForwardingPort>(line); } };

    const std::string file = home.Dir() + "/config.json";
    std::ostringstream out, err;
    const double startMs = clock.NowMs();
    const int code = RunCli({ "loopwise-cli", "--port", "line", "config", "save", file }, out, err, platform);
    const double elapsedMs = clock.NowMs() - startMs;
    if (code != 0) {
        std::fprintf(stderr, "save failed (%d): %s", code, err.str().c_str());
        return 1;
    }
    std::size_t requestBytes = 0;
    for (const auto& w : line.Writes())
        requestBytes += w.bytes.size();
    const double wireMs = static_cast<double>(requestBytes + line.SentBytes()) * VirtualPort::kCharMs;
    const double turnaroundMs = static_cast<double>(line.Answers()) * 20.0;
    const double budgetMs = wireMs + turnaroundMs;
    std::printf("transactions=%zu answered=%zu file_bytes=%ju\n", line.Writes().size(), line.Answers(),
        static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
    std::printf("save_ms=%.0f wire_ms=%.0f turnaround_ms=%.0f\n", elapsedMs, wireMs, turnaroundMs);
    std::printf("wire_ratio=%.3f\n", elapsedMs / budgetMs);
    return 0;
}
