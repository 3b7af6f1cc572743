// The Win32 serial port: its names, the port search's order, and, where scripts/test-windows
// links two COM ports to the ends of one pseudo-terminal pair (LOOPWISE_TEST_COM_PAIR=COM7,COM8),
// bytes across the pair with the line settings applied as the system allows.
#include "Win32SerialPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace lw {
namespace {

TEST(Win32SerialPortTest, DevicePathPrefixesComNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "COM1", "\\\\.\\COM1" },
        { "COM12", "\\\\.\\COM12" },
        { "com3", "\\\\.\\com3" },
        { "\\\\.\\COM20", "\\\\.\\COM20" },
        { "COMX", "COMX" },
        { "\\\\.\\pipe\\hart", "\\\\.\\pipe\\hart" },
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(Win32SerialPort::DevicePath(name), path) << name;
}

std::set<std::string> gOpens;
bool FakeProbe(const std::string& name)
{
    return gOpens.contains(name);
}

TEST(Win32SerialPortTest, SearchListsOpenablePortsInNumberOrderWithTheRegistryDescriptions)
{
    // COM3 and COM12 by the probe, COM20 only in the registry, COM5 registered but held.
    gOpens = { "COM12", "COM3", "COM20" };
    const std::vector<PortCandidate> registered = {
        { "COM20", "\\Device\\VCP0", {} },
        { "COM5", "\\Device\\Serial1", {} },
        { "COM3", "\\Device\\Serial0", {} },
    };
    const auto ports = ArrangePortCandidates(registered, &FakeProbe);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "COM3");
    EXPECT_EQ(ports[0].description, "\\Device\\Serial0");
    EXPECT_EQ(ports[1].name, "COM12");
    EXPECT_EQ(ports[2].name, "COM20");

    gOpens.clear();
    EXPECT_TRUE(ArrangePortCandidates(registered, &FakeProbe).empty());
}

TEST(Win32SerialPortTest, AMissingPortIsRefusedWithAReason)
{
    Win32SerialPort port;
    EXPECT_FALSE(port.Open("COM99"));
    EXPECT_EQ(port.OpenError(), "no such device");
    EXPECT_FALSE(port.IsOpen());
}

TEST(Win32SerialPortTest, LinkedPairCarriesBytesAndReopens)
{
    const char* pair = std::getenv("LOOPWISE_TEST_COM_PAIR");
    if (pair == nullptr)
        GTEST_SKIP() << "no linked COM ports (scripts/test-windows provides them)";
    const std::string names = pair;
    const std::string a = names.substr(0, names.find(','));
    const std::string b = names.substr(names.find(',') + 1);

    std::vector<std::string> log;
    PortOptions options;
    options.log = [&log](const std::string& line) { log.push_back(line); };
    Win32SerialPort sender;
    Win32SerialPort receiver;
    ASSERT_TRUE(sender.Open(a, options)) << sender.OpenError();
    ASSERT_TRUE(receiver.Open(b)) << receiver.OpenError();
    // Where the driver refuses RTS toggle (wine's does), RTS is keyed around each write, said once.
    if (sender.KeysRtsItself()) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], Win32SerialPort::kSoftwareRtsNote);
        std::printf("%s\n", log[0].c_str());
    }

    const auto carries = [&](Win32SerialPort& from, Win32SerialPort& to) {
        const std::vector<std::uint8_t> frame = { 0xFF, 0xFF, 0x82, 0x00, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x85 };
        EXPECT_EQ(from.Write(frame.data(), frame.size()), static_cast<int>(frame.size()));
        std::vector<std::uint8_t> got;
        for (int waits = 0; got.size() < frame.size() && waits < 200; ++waits) {
            if (!to.WaitReadable(50))
                continue;
            for (std::uint8_t byte = 0; to.ReadByte(byte);)
                got.push_back(byte);
        }
        EXPECT_EQ(got, frame);
        PortStatus status;
        EXPECT_TRUE(to.QueryStatus(status));
        EXPECT_EQ(status.bytesWaiting, 0);
    };
    carries(sender, receiver);
    carries(receiver, sender);

    // A second open of the same port (the parity quirk of a pseudo-terminal), and the note not
    // repeated by the port that gave it.
    sender.Close();
    ASSERT_TRUE(sender.Open(a, options)) << sender.OpenError();
    EXPECT_LE(log.size(), 1u);
    carries(sender, receiver);
}

} // namespace
} // namespace lw
