#include "PosixSerialPort.h"
#include "ForeignPty.h"
#include "ForwardingPort.h"
#include "HeldSimulatorLink.h"
#include "Link.h"
#include "LinkTestSupport.h"
#include "PortNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace lw {
namespace {

// The controlling side of a pseudo-terminal; the port under test opens the other side by name.
class PtyPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slavePath_ = ::ptsname(master_);
    }
    void TearDown() override
    {
        if (master_ >= 0)
            ::close(master_);
    }

    std::vector<std::uint8_t> ReadMaster(std::size_t count)
    {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p { master_, POLLIN, 0 };
            if (::poll(&p, 1, 2000) <= 0)
                break;
            std::uint8_t buf[64];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    void WriteMaster(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits (bounded) until the port reports the expected number of bytes waiting.
    int WaitForCount(PosixSerialPort& port, int expected)
    {
        PortStatus st;
        for (int i = 0; i < 200; ++i) {
            port.WaitReadable(10.0);
            if (port.QueryStatus(st) && st.bytesWaiting >= expected)
                break;
        }
        return st.bytesWaiting;
    }

    int master_ = -1;
    std::string slavePath_;
};

TEST_F(PtyPair, OpensWithTheHartLineSettings)
{
    PosixSerialPort port;
    ASSERT_TRUE(port.Open(slavePath_));
    EXPECT_TRUE(port.IsOpen());

    const int fd = ::open(slavePath_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "root passes the terminal's exclusive mode, so the settings can be inspected";
    termios t {};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & PARODD, 0u); // a pty keeps PARODD but drops PARENB
    EXPECT_NE(t.c_iflag & INPCK, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | PARMRK | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PtyPair, IsExclusiveEvenForRootAndReopensAfterClose)
{
    PosixSerialPort first;
    ASSERT_TRUE(first.Open(slavePath_));
    PosixSerialPort second;
    EXPECT_FALSE(second.Open(slavePath_));
    EXPECT_FALSE(PosixSerialPort::Probe(slavePath_)) << "a port in use is not listed";
    EXPECT_FALSE(first.Open(slavePath_)) << "one port object holds one device";

    first.Close();
    EXPECT_TRUE(PosixSerialPort::Probe(slavePath_));
    // The second open of the same terminal hits the pty's parity quirk and must still succeed.
    EXPECT_TRUE(second.Open(slavePath_));
}

TEST_F(PtyPair, BytesCrossBothWays)
{
    PosixSerialPort port;
    ASSERT_TRUE(port.Open(slavePath_));

    const std::vector<std::uint8_t> request { 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82, 0x00, 0x11 };
    EXPECT_EQ(port.Write(request.data(), request.size()), static_cast<int>(request.size()));
    EXPECT_EQ(ReadMaster(request.size()), request);

    const std::vector<std::uint8_t> reply { 0x06, 0x80, 0x00, 0xFF, 0x13 };
    WriteMaster(reply);
    EXPECT_EQ(WaitForCount(port, 5), 5);
    std::vector<std::uint8_t> got;
    std::uint8_t b = 0;
    while (port.ReadByte(b))
        got.push_back(b);
    EXPECT_EQ(got, reply) << "raw mode: 0xFF and 0x13 (XOFF) arrive unchanged";
    PortStatus st;
    ASSERT_TRUE(port.QueryStatus(st));
    EXPECT_EQ(st.bytesWaiting, 0);
    EXPECT_EQ(st.errorFlags, 0);
}

TEST_F(PtyPair, PurgeDropsWhatWasReceived)
{
    PosixSerialPort port;
    ASSERT_TRUE(port.Open(slavePath_));
    WriteMaster({ 1, 2, 3 });
    ASSERT_EQ(WaitForCount(port, 3), 3);
    port.PurgeReceive();
    PortStatus st;
    ASSERT_TRUE(port.QueryStatus(st));
    EXPECT_EQ(st.bytesWaiting, 0);
    std::uint8_t b = 0;
    EXPECT_FALSE(port.ReadByte(b));
    EXPECT_FALSE(port.WaitReadable(1.0)) << "nothing arrives, the wait ends at its time-out";
}

TEST_F(PtyPair, ModemLinesMissingOnAPtyAreNotAnError)
{
    PosixSerialPort port;
    ASSERT_TRUE(port.Open(slavePath_));
    port.SetDtr(true);
    port.SetRts(true);
    port.SetRts(false);
    EXPECT_TRUE(port.IsOpen());
}

// Counts the waits of the port it forwards to, to tell blocking from spinning.
class CountingPort : public test::ForwardingPort {
public:
    explicit CountingPort(SerialPort& target)
        : test::ForwardingPort(target)
    {
    }
    bool WaitReadable(double timeoutMs) override
    {
        ++waits;
        return test::ForwardingPort::WaitReadable(timeoutMs);
    }
    int waits = 0;
};

// The other end gone (a modem unplugged, the simulator killed): every call fails as the
// device does (EIO), a wait blocks for its time instead of returning at once, and a
// transaction fails its attempts, asks once and gives up on No, without spinning.
TEST_F(PtyPair, HangUpFailsEachCallAndTheTransactionWithoutSpinning)
{
    PosixSerialPort port;
    ASSERT_TRUE(port.Open(slavePath_));
    WriteMaster({ 0x01, 0x02 });
    ASSERT_EQ(WaitForCount(port, 2), 2);
    ::close(master_);
    master_ = -1;

    PortStatus st;
    EXPECT_FALSE(port.QueryStatus(st));
    std::uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte));
    const std::uint8_t frame[] = { 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82 };
    EXPECT_EQ(port.Write(frame, sizeof frame), -1);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.WaitReadable(40.0));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(39));

    SteadyClock clock;
    test::RecordingEvents events;
    ConnectionState state;
    state.Connected = true;
    state.PrimaryMaster = true;
    Link link(clock, events, state);
    CountingPort counting(port);
    link.AttachPort(&counting);
    link.SetGapTime(18);
    link.SetMasterTimers();
    link.SetRetryCount(2);
    link.BuildRequest(0, 0, "");
    link.PrepareLine();
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(events.questions, 1);
    EXPECT_FALSE(state.Connected);
    // Two attempts over about a second of line timers; a spinning wait counts a million.
    EXPECT_LT(counting.waits, 100);
}

TEST(PosixSerialPortOpen, RefusesWhatIsNotATerminal)
{
    PosixSerialPort port;
    EXPECT_FALSE(port.Open("/nonexistent/ttyHART"));
    EXPECT_FALSE(port.Open("/dev/null"));
    EXPECT_FALSE(PosixSerialPort::Probe("/dev/null"));
    EXPECT_FALSE(port.IsOpen());
    std::uint8_t b = 0;
    EXPECT_FALSE(port.ReadByte(b));
    EXPECT_EQ(port.Write(&b, 1), -1);
}

// Opens the name the way a user without rights would: as root, in a child that has become
// "nobody"; otherwise with the device's permissions taken away. The reason the open gave.
std::string OpenErrorWithoutRights(const std::string& name)
{
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const bool root = ::getuid() == 0;
        struct stat st { };
        if (::stat(name.c_str(), &st) != 0
            || (root ? ::setgid(65534) != 0 || ::setuid(65534) != 0 : ::chmod(name.c_str(), 0) != 0))
            ::_exit(1);
        PosixSerialPort port;
        const std::string error = port.Open(name) ? std::string("opened") : port.OpenError();
        if (!root)
            ::chmod(name.c_str(), st.st_mode & 07777);
        const ssize_t written = ::write(out[1], error.data(), error.size());
        ::_exit(written == static_cast<ssize_t>(error.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string error;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        error.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return error;
}

// Each way an open fails gives its own reason: the words the log shows.
TEST_F(PtyPair, AFailedOpenSaysWhy)
{
    PosixSerialPort holder;
    ASSERT_TRUE(holder.Open(slavePath_));
    PosixSerialPort second;
    EXPECT_FALSE(second.Open(slavePath_));
    EXPECT_EQ(second.OpenError(), "busy: held by another program");
    EXPECT_EQ(PosixSerialPort::ProbeError(slavePath_), EWOULDBLOCK) << "the search tells busy from absent";
    holder.Close();

    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        { "/nonexistent/ttyUSB9", "no such device" },
        { "/dev/null", "not a serial device" },
    };
    for (const auto& c : cases) {
        PosixSerialPort port;
        EXPECT_FALSE(port.Open(c.name));
        EXPECT_EQ(port.OpenError(), c.reason) << c.name;
    }
    EXPECT_EQ(PosixSerialPort::ProbeError("/nonexistent/ttyUSB9"), ENOENT);

    EXPECT_EQ(OpenErrorWithoutRights(slavePath_),
        "permission denied: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again");

    // The reason is that of the last open: a good open clears it.
    PosixSerialPort port;
    EXPECT_FALSE(port.Open("/dev/null"));
    ASSERT_TRUE(port.Open(slavePath_));
    EXPECT_EQ(port.OpenError(), "");
}

TEST(PosixSerialPortOpen, OtherErrorsInTheSystemsOwnWords)
{
    EXPECT_EQ(PosixSerialPort::DescribeOpenError(ENXIO), "no such device");
    EXPECT_EQ(PosixSerialPort::DescribeOpenError(EBUSY), "busy: held by another program");
    EXPECT_EQ(PosixSerialPort::DescribeOpenError(EIO), "Input/output error");
}

// A link left by a hart-sim that is gone may lead to another program's terminal by now (its
// number is handed on at once): the search leaves it out, and the port refuses it in words
// without opening it. The links of running simulators are found and open.
TEST(PortNames, OnlyTheLinksOfRunningSimulatorsAreOfferedAndOpened)
{
    const auto dir = std::filesystem::temp_directory_path() / ("loopwise-names-" + std::to_string(::getpid()));
    const auto folder = dir / "loopwise";
    std::filesystem::create_directories(folder);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    auto link = [&folder](const char* name) { return (folder / name).string(); };
    test::ForeignPty served, foreign;

    const test::HeldSimulatorLink running(link("ttySIM0"), served.Path());
    const test::HeldSimulatorLink alsoRunning(link("ttySIM5"), served.Path());
    test::HeldSimulatorLink killed(link("ttySIM1"), foreign.Path());
    killed.Release();
    std::filesystem::create_symlink(foreign.Path(), link("ttySIM2")); // no lock file at all
    // Held, but the link leads elsewhere than the terminal its hart-sim serves.
    const test::HeldSimulatorLink moved(link("ttySIM3"), foreign.Path(), served.Path());
    std::filesystem::create_symlink(served.Path(), link("other"));

    EXPECT_EQ(SimulatorLinkDir(), folder.string());
    auto links = SimulatorLinks();
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string> { link("ttySIM0"), link("ttySIM5") }));

    for (const char* name : { "ttySIM1", "ttySIM2", "ttySIM3" }) {
        SCOPED_TRACE(name);
        PosixSerialPort port;
        EXPECT_FALSE(port.Open(link(name)));
        EXPECT_EQ(port.OpenError(), "simulator link left by a hart-sim that is no longer running");
        EXPECT_EQ(PosixSerialPort::ProbeError(link(name)), ESTALE);
        EXPECT_TRUE(foreign.Untouched());
    }
    PosixSerialPort port;
    EXPECT_TRUE(port.Open(link("ttySIM0"))) << port.OpenError();

    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lw
