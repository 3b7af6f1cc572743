// Runs transactions in real time through PosixSerialPort over a pseudo-terminal against a
// minimal answering peer in a child process, and reports the CPU the link uses per second of
// wall time. The last line is "cpu_fraction=<cpu seconds / wall seconds>".
//   link_cpu_bench [transactions]
#include "CpuTime.h"
#include "Link.h"
#include "PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;
constexpr double kTurnaroundMs = 20.0;

timespec AddMs(timespec t, double ms)
{
    const long long ns = t.tv_nsec + static_cast<long long>(ms * 1e6);
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

// The peer: decodes requests and answers each with an ACK (response code and status 0) to
// the same address and master, ~20 ms after the request, one character per 9.167 ms.
[[noreturn]] void RunPeer(int fd)
{
    std::vector<std::uint8_t> frame;
    int preambles = 0;
    std::size_t expected = 0; // frame length once the byte count is known
    for (;;) {
        std::uint8_t b = 0;
        const ssize_t n = ::read(fd, &b, 1);
        if (n <= 0)
            ::_exit(0); // the master side went away
        if (frame.empty()) {
            if (b == 0xFF) {
                ++preambles;
            } else if (preambles >= 2 && (b == 0x02 || b == 0x82)) {
                frame.push_back(b);
                preambles = 0;
            } else {
                preambles = 0;
            }
            continue;
        }
        frame.push_back(b);
        const std::size_t addressLength = (frame[0] & 0x80) ? 5 : 1;
        if (frame.size() == addressLength + 3)
            expected = addressLength + 3 + b + 1;
        if (expected == 0 || frame.size() < expected)
            continue;

        timespec due {};
        ::clock_gettime(CLOCK_MONOTONIC, &due);
        due = AddMs(due, kTurnaroundMs);
        std::vector<std::uint8_t> reply(5, 0xFF);
        reply.push_back(frame[0] == 0x82 ? 0x86 : 0x06);
        reply.insert(reply.end(), frame.begin() + 1, frame.begin() + 1 + static_cast<std::ptrdiff_t>(addressLength));
        reply.push_back(frame[addressLength + 1]); // command
        reply.insert(reply.end(), { 0x02, 0x00, 0x00 });
        std::uint8_t check = 0;
        for (std::size_t i = 5; i < reply.size(); ++i)
            check ^= reply[i];
        reply.push_back(check);
        for (std::size_t i = 0; i < reply.size(); ++i) {
            const timespec at = AddMs(due, static_cast<double>(i) * kCharMs);
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            if (::write(fd, &reply[i], 1) != 1)
                ::_exit(0);
        }
        frame.clear();
        expected = 0;
    }
}

class CountingEvents : public lw::LinkEvents {
public:
    void Log(const std::string&) override { ++lines; }
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }
    int lines = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int transactions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const std::string slaveName = ::ptsname(master);
    termios raw {};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);

    const pid_t peer = ::fork();
    if (peer < 0) {
        std::perror("fork");
        return 1;
    }
    if (peer == 0)
        RunPeer(master);

    lw::SteadyClock clock;
    CountingEvents events;
    lw::ConnectionState state;
    state.Connected = true;
    state.PrimaryMaster = true;
    state.LongAddress = { 0x26, 0x7C, 0x00, 0x12, 0x34 };
    lw::Link link(clock, events, state);
    lw::PosixSerialPort port;
    if (!port.Open(slaveName)) {
        std::fprintf(stderr, "cannot open %s\n", slaveName.c_str());
        ::kill(peer, SIGTERM);
        return 1;
    }
    link.AttachPort(&port);
    link.SetMasterTimers();
    link.SetGapTime(18);
    link.SetLongFrames();

    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    int answered = 0;
    link.PrepareLine();
    for (int i = 0; i < transactions; ++i) {
        link.BuildRequest(1, 0, "");
        if (link.RunTransaction(1) == 0)
            ++answered;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = CpuSeconds() - cpuStart;

    port.Close();
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    ::close(master);

    // Expected line time: the first request waits 2 x RT1; a pty delivers the request at once,
    // then come the turnaround, 16 reply characters (the first at once) and RT2.
    const double modelMs = 610.0 + transactions * (kTurnaroundMs + 15 * kCharMs + 75.0);
    std::printf("transactions=%d answered=%d log_lines=%d\n", transactions, answered, events.lines);
    std::printf("wall_s=%.3f per_transaction_ms=%.1f model_s=%.3f wall_over_model=%.3f\n", wall,
        1000 * wall / transactions, modelMs / 1000, 1000 * wall / modelMs);
    std::printf("cpu_s=%.4f cpu_ms_per_transaction=%.3f\n", cpu, 1000 * cpu / transactions);
    std::printf("cpu_fraction=%.5f\n", cpu / wall);
    return answered == transactions ? 0 : 2;
}
