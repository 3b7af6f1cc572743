// The longest time the window's event loop did not run while "Auto Read" meets a transaction
// that fails all its attempts, in the real window (offscreen) with the program's ports:
//   silent_hart_ip: hart-sim --hart-ip on the loopback that opens the session and then answers
//                   nothing (reply time-out 1000 ms, three attempts);
//   noisy_line:     a pseudo-terminal whose far end writes a noise byte every character time.
// Each is run with the link's hook handed to the window (hook=on) and with it withheld
// (hook=off, the window as it was). One line each:
//   scenario=<name> hook=<on|off> transaction_ms=<wall time of the loop> longest_stall_ms=<...>
// The stall is the longest gap between ticks of a 5 ms timer of the window's thread.
#include "HartSimProcess.h"
#include "RealTimePlatform.h"

#include "LoopwiseApplication.h"
#include "MonitorModule.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QLineEdit>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window with the link's hook passed on or withheld.
class BenchWindow final : public lw::THart6Com {
public:
    BenchWindow(lw::Platform& platform, bool hook)
        : THart6Com(platform)
        , hook_(hook)
    {
    }
    void KeepResponsive() override
    {
        if (hook_)
            THart6Com::KeepResponsive();
    }

private:
    bool hook_;
};

// Opens `port`, takes the instrument as on line, runs "Auto Read" until the loop ends and prints
// the figures; false when the port did not open.
bool Measure(const char* scenario, const QString& port, bool hook, const QString& ipTimeout = {})
{
    lw::test::RealTimePlatform platform;
    BenchWindow window(platform, hook);
    window.show();
    Ui::THart6Com& ui = window.Form();
    if (!ipTimeout.isEmpty())
        window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"))->setText(ipTimeout);
    window.OfferPort(port);
    ui.BTN_OpenCom->click();
    if (window.Port() == nullptr) {
        std::fprintf(stderr, "responsive_bench: %s did not open\n", port.toStdString().c_str());
        return false;
    }
    // Nothing on the line answers a search: the instrument is taken as found.
    window.State().Connected = true;
    window.State().PollingAddress = 0;
    window.State().LongAddress = { 0x1A, 0x7C, 0x00, 0x12, 0x34 };
    window.Context().EnableModules();

    double last = NowMs();
    double longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = NowMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(5);
    QCoreApplication::processEvents();
    last = NowMs();
    const double start = last;
    ui.BTN_AutoRead->click(); // ends when the reconnect question is answered No
    const double now = NowMs();
    longest = std::max(longest, now - last);
    std::printf("scenario=%s hook=%s transaction_ms=%.0f longest_stall_ms=%.1f\n", scenario, hook ? "on" : "off",
        now - start, longest);
    ticks.stop();
    ui.BTN_OpenCom->click();
    window.close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    lw::LoopwiseApplication app(argc, argv);
    int failures = 0;

    lw::test::HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--fault", "silence" });
    const int ipPort = sim.WaitForHartIpPort();
    if (ipPort == 0) {
        std::fprintf(stderr, "responsive_bench: hart-sim did not start\n");
        return 1;
    }
    const QString ipName = QStringLiteral("hart-ip://127.0.0.1:%1").arg(ipPort);
    for (const bool hook : { false, true })
        failures += Measure("silent_hart_ip", ipName, hook, QStringLiteral("1000")) ? 0 : 1;

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "responsive_bench: no pseudo-terminal\n");
        return 1;
    }
    const QString ptyName = QString::fromLatin1(::ptsname(master));
    std::atomic<bool> noisy { true };
    std::thread noise([&] {
        unsigned char byte = 0x3C;
        while (noisy) {
            byte = static_cast<unsigned char>(byte * 5 + 17);
            (void)!::write(master, &byte, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(9167));
        }
    });
    for (const bool hook : { false, true })
        failures += Measure("noisy_line", ptyName, hook) ? 0 : 1;
    noisy = false;
    noise.join();
    ::close(master);
    return failures == 0 && sim.Terminate() == 0 ? 0 : 1;
}
