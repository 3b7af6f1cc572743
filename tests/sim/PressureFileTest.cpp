#include "HartSimProcess.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

// hart-sim's applied pressure set from a file while it runs, as a bench script sets each test
// point; a real process on its pseudo-terminal.
namespace lw {
namespace {

using Clock = std::chrono::steady_clock;

class Pty {
public:
    explicit Pty(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios tio {};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Pty() { ::close(fd_); }
    bool Open() const { return fd_ >= 0; }

    // A primary master's request to polling address 0 and the reply's data (response code,
    // status, then the command's bytes); nothing when no whole reply came within five seconds.
    std::optional<std::vector<std::uint8_t>> Exchange(std::uint8_t command, const char* dataHex)
    {
        const auto request = test::RequestBytes(0x02, { 0x80 }, command, dataHex);
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return std::nullopt;
        FrameParser parser;
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            pollfd ready { fd_, POLLIN, 0 };
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i)
                if (auto frame = parser.Feed(buffer[i]))
                    return frame->data;
        }
        return std::nullopt;
    }

    // The PV of a command 1 reply, or NaN when none came.
    float Pv()
    {
        const auto data = Exchange(1, "");
        if (!data || data->size() < 7)
            return std::nanf("");
        const std::uint32_t bits = (std::uint32_t { (*data)[3] } << 24) | (std::uint32_t { (*data)[4] } << 16)
            | (std::uint32_t { (*data)[5] } << 8) | (*data)[6];
        float pv = 0;
        std::memcpy(&pv, &bits, sizeof pv);
        return pv;
    }

private:
    int fd_;
};

// True once hart-sim's output has a line starting with `prefix`, after `skip` such lines.
bool WaitForLine(const test::HartSimProcess& sim, const std::string& prefix, int skip = 0)
{
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        std::ifstream out(sim.RuntimeDir() + "/hart-sim.txt");
        int seen = 0;
        for (std::string line; std::getline(out, line);)
            if (line.rfind(prefix, 0) == 0 && seen++ == skip)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(HartSimPressureFile, ThePvFollowsTheFileWhileItRuns)
{
    char pattern[] = "/tmp/loopwise-pressure-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern, file = dir + "/pressure";
    std::ofstream(file) << "40\n"; // there at start: taken before the first request

    test::HartSimProcess sim(HART_SIM_PATH, { "--pressure-file", file });
    ASSERT_TRUE(sim.WaitForLink());
    Pty pty(sim.LinkPath());
    ASSERT_TRUE(pty.Open());
    // Damping 0: the PV is the pressure applied, with no settling to wait for.
    const auto damping = pty.Exchange(34, "00000000");
    ASSERT_TRUE(damping && (*damping)[0] == 0);
    EXPECT_EQ(pty.Pv(), 40.0f);

    int changes = 0;
    for (const char* kPa : { "0", "100", "-5.5", "62.25" }) {
        SCOPED_TRACE(kPa);
        std::ofstream(file, std::ios::trunc) << kPa << "\n";
        ASSERT_TRUE(WaitForLine(sim, "hart-sim: applied pressure ", ++changes));
        EXPECT_EQ(pty.Pv(), std::stof(kPa));
    }
    // A file that says no pressure, or not yet its whole line, leaves the pressure as it was.
    std::ofstream(file, std::ios::trunc) << "forty\n";
    ASSERT_TRUE(WaitForLine(sim, "hart-sim: pressure file " + file + ": \"forty\" is not a pressure in kPa"));
    std::ofstream(file, std::ios::trunc) << "7";
    EXPECT_EQ(pty.Pv(), 62.25f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // three looks at the file at least
    EXPECT_EQ(pty.Pv(), 62.25f);
    std::ofstream(file, std::ios::app) << "5\n";
    ASSERT_TRUE(WaitForLine(sim, "hart-sim: applied pressure 75 kPa"));
    EXPECT_EQ(pty.Pv(), 75.0f);

    EXPECT_EQ(sim.Terminate(), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lw
