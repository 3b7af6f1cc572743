// Runs "Auto Read" in the real window (offscreen) with the termios port against a hart-sim
// process, and compares the cycles per second with what the wire allows. The last two lines:
//   wire_ratio=<measured cycles per second / wire limit>
//   cpu_fraction=<CPU seconds / wall seconds of this process>
// The wire limit of one transaction is its request, preambles included, at 9.1667 ms a
// character, the instrument's turnaround, the reply's first character (hart-sim hands a reply
// to the pty whole when its first byte is due) and RT2 before the next request.
//   monitor_bench [cycles] [--page] [--line-monitor] [--trend] [--capture FILE]
//     --page: also command 213 each cycle; --line-monitor: with the Line Monitor open;
//     --trend: with the trend open and the cycles recorded to a CSV file in a temporary folder;
//     --capture: the run's frames written to FILE as a HART-IP capture (its times can be checked
//     with tshark's frame.time_delta)
#include "BenchWindow.h"
#include "CaptureExport.h"
#include "CpuTime.h"
#include "HartSimProcess.h"
#include "LineMonitor.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"

#include "AutoReadHistory.h"
#include "LoopwiseApplication.h"
#include "THart6Com.h"
#include "TrendWindow.h"
#include "ui_THart6Com.h"

#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;
constexpr double kTurnaroundMs = 20.0; // passed to hart-sim
constexpr std::size_t kReplyPreambles = 5; // hart-sim's

double NowS()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Fail(const char* what)
{
    std::fprintf(stderr, "monitor_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int cycles = 20;
    bool page = false;
    bool lineMonitor = false;
    bool trend = false;
    std::string capturePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--page")
            page = true;
        else if (arg == "--line-monitor")
            lineMonitor = true;
        else if (arg == "--trend")
            trend = true;
        else if (arg == "--capture" && i + 1 < argc)
            capturePath = argv[++i];
        else
            cycles = std::max(1, std::atoi(arg.c_str()));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    lw::test::HartSimProcess sim(HART_SIM_PATH, { "--turnaround", "20", "--wave", "5,30" });
    if (!sim.WaitForLink())
        return Fail("hart-sim did not start");
    ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);

    lw::LoopwiseApplication app(argc, argv);
    lw::test::RealTimePlatform platform;
    lw::THart6Com window(platform);
    window.show();
    Ui::THart6Com& ui = window.Form();

    if (const char* failure = BringOnLine(window))
        return Fail(failure);
    if (page) {
        ui.PasswordEdt->setText(QStringLiteral("63846384"));
        ui.Button2->click();
    }
    if (lineMonitor)
        window.LineMonitorWindow().ShowMonitor();
    QTemporaryDir recordings;
    if (trend) {
        window.History().ShowTrend();
        if (!window.History().StartRecording(recordings.filePath(QStringLiteral("bench.csv"))))
            return Fail("the recording did not start");
    }

    // Measured from the first cycle's command 1 to the command 1 after the last cycle: the
    // same point of the cycle at both ends.
    int started = 0;
    std::size_t firstIndex = 0, lastIndex = 0;
    double wall0 = 0, wall1 = 0, cpu0 = 0, cpu1 = 0;
    lw::test::RequestWatch watch(window, [&](const lw::test::RequestWatch::Request& r) {
        if (r.command != 1)
            return;
        ++started;
        if (started == 1) {
            wall0 = NowS();
            cpu0 = CpuSeconds();
            firstIndex = watch.requests.size() - 1;
        } else if (started == cycles + 1) {
            wall1 = NowS();
            cpu1 = CpuSeconds();
            lastIndex = watch.requests.size() - 1;
            QTimer::singleShot(0, &window, [&] { ui.BTN_StopAutoRead->click(); });
        }
    });
    ui.BTN_AutoRead->click();
    if (started <= cycles || !window.State().Connected)
        return Fail("the loop ended early");

    double limitMs = 0;
    for (std::size_t i = firstIndex; i < lastIndex; ++i)
        limitMs
            += static_cast<double>(watch.requests[i].wireBytes + 1) * kCharMs + kTurnaroundMs + window.GetLink().Rt2();
    const double wall = wall1 - wall0;
    const double measuredRate = cycles / wall;
    const double limitRate = cycles / (limitMs / 1000.0);
    const auto& r0 = watch.requests[firstIndex];
    std::printf("cycles=%d transactions=%zu page=%s line_monitor=%s trend=%s rt2_ms=%d turnaround_ms=%.0f\n", cycles,
        lastIndex - firstIndex, page ? "shown" : "hidden", lineMonitor ? "open" : "closed",
        trend ? "open+recording" : "closed", window.GetLink().Rt2(), kTurnaroundMs);
    if (trend)
        std::printf("trend_points=%zu recorded_rows=%d\n", window.History().Trend().Samples().size(),
            window.History().Recorder().Rows());
    std::printf("command1: request %zu + reply %zu characters\n", r0.wireBytes,
        watch.requests[firstIndex + 1].previousReplyBytes + kReplyPreambles);
    std::printf("cycle_ms: measured %.1f, wire limit %.1f\n", 1000.0 * wall / cycles, limitMs / cycles);
    std::printf("wall_s=%.3f cpu_s=%.3f\n", wall, cpu1 - cpu0);
    if (lineMonitor) {
        QCoreApplication::processEvents();
        std::printf("line_monitor_rows=%d\n", window.LineMonitorWindow().Model().rowCount());
    }
    if (!capturePath.empty()) {
        std::vector<const lw::TraceEntry*> entries;
        for (const lw::TraceEntry& entry : window.GetLink().Trace().Entries())
            entries.push_back(&entry);
        const lw::Capture capture = lw::HartIpCapture(entries, 0);
        std::ofstream(capturePath, std::ios::binary) << capture.bytes;
        std::printf("capture=%s packets=%zu\n", capturePath.c_str(), capture.packets);
    }
    std::printf("wire_ratio=%.4f\n", measuredRate / limitRate);
    std::printf("cpu_fraction=%.4f\n", (cpu1 - cpu0) / wall);

    ui.BTN_OpenCom->click();
    window.close();
    return sim.Terminate() == 0 ? 0 : Fail("hart-sim did not stop cleanly");
}
