// Saves the whole configuration of a simulated instrument on virtual time, after the
// instrument was found, and prints the save's time against the wire time of its transactions:
// every byte on the line (9.167 ms each) and the instrument's turnaround before each answer;
// a second ratio also counts the pause the link keeps after each reply before the next request
// (RT2, 75 ms).
#include "CliSession.h"
#include "CommandRun.h"
#include "Configuration.h"
#include "ForwardingPort.h"
#include "MultidropPort.h"
#include "ReplyReceiver.h"
#include "TemporaryDataHome.h"

#include <cstdio>

int main()
{
    using namespace lw;
    test::TemporaryDataHome home; // any journal stays out of the user's folders
    VirtualClock clock;
    const TransmitterConfig configs[] = { { .pollingAddress = 0 } };
    MultidropPort line(clock, configs);
    const CliPlatform platform { clock,
        [&](const std::string&) { return std::make_unique<test::ForwardingPort>(line); } };
    Target target;
    target.port = "line";
    CliSession session(target, platform);
    std::string error;
    const auto identity = session.Open(error) ? session.Identify() : std::nullopt;
    if (!identity) {
        std::fprintf(stderr, "no instrument: %s\n", error.c_str());
        return 1;
    }

    const std::size_t writesBefore = line.Writes().size(), sentBefore = line.SentBytes();
    const std::size_t answersBefore = line.Answers();
    const double startMs = clock.NowMs();
    Configuration config;
    // As loopwise-cli and the window send them: each command follows the last reply.
    const CommandSender send = [&](const CommandLayout& command, std::span<const std::uint8_t> data) {
        return session.RunRaw(command.number, data, LineStart::AsIs);
    };
    if (ReadConfiguration(send, identity->longAddress, config) != ReadOutcome::Done) {
        std::fprintf(stderr, "the save did not finish\n");
        return 1;
    }
    const double elapsedMs = clock.NowMs() - startMs;
    const std::string json = ConfigurationJson(config);

    std::size_t requestBytes = 0;
    for (std::size_t i = writesBefore; i < line.Writes().size(); ++i)
        requestBytes += line.Writes()[i].bytes.size();
    const std::size_t transactions = line.Writes().size() - writesBefore;
    const std::size_t answered = line.Answers() - answersBefore;
    const double wireMs = static_cast<double>(requestBytes + line.SentBytes() - sentBefore) * VirtualPort::kCharMs;
    const double turnaroundMs = static_cast<double>(answered) * 20.0;
    const double pausesMs = static_cast<double>(transactions - 1) * ReplyReceiver::kRt2Ms;
    std::printf("transactions=%zu answered=%zu parameters=%zu file_bytes=%zu\n", transactions, answered,
        config.parameters.size(), json.size());
    std::printf(
        "save_ms=%.0f wire_ms=%.0f turnaround_ms=%.0f rt2_pauses_ms=%.0f\n", elapsedMs, wireMs, turnaroundMs, pausesMs);
    std::printf("wire_ratio=%.3f\n", elapsedMs / (wireMs + turnaroundMs));
    std::printf("wire_ratio_with_rt2=%.3f\n", elapsedMs / (wireMs + turnaroundMs + pausesMs));
    return 0;
}
