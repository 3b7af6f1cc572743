// Runs "Auto Read" in the real window (offscreen) with the termios port against hart-sim for a
// long time, the simulator spoiling every n-th reply with each kind of fault in turn, and
// prints what a long unattended run must show: every cycle counted, each failure recovered,
// memory that stays flat and a cycle time that does not drift as the log memo grows.
//   soak_bench [minutes (default 30)] [--fault-every N (default 40)]
// The reconnect question, should a whole cycle of attempts fail, is answered Yes.
#include "BenchWindow.h"
#include "CpuTime.h"
#include "HartSimProcess.h"
#include "ProcessMemory.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"

#include "CommandContext.h"
#include "Link.h"
#include "LoopwiseApplication.h"

#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowS()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Mean cycle time in ms of the cycles that started within [fromS, toS).
double MeanCycleMs(const std::vector<double>& starts, double fromS, double toS)
{
    double first = -1, last = -1;
    int cycles = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        if (starts[i] < fromS || starts[i] >= toS)
            continue;
        if (first < 0)
            first = starts[i];
        last = starts[i + 1];
        ++cycles;
    }
    return cycles == 0 ? 0.0 : 1000.0 * (last - first) / cycles;
}

// Checks that every field of every cycle came from the answer to its own command: command 2's
// loop current and percent of range agree with each other as the instrument computes them, and
// with command 1's primary variable over the range read at connect (within what the wave moves
// between the two commands). A reply taken for the wrong command fills them with the other
// command's bytes, which agree with nothing.
class CycleChecker : public lw::AutoReadObserver {
public:
    CycleChecker(double lowerRange, double upperRange)
        : lower_(lowerRange)
        , span_(upperRange - lowerRange)
    {
    }
    void CycleCompleted(const lw::AutoReadCycle& cycle) override
    {
        ++cycles;
        const bool pvOk = cycle.primaryVariable.has_value() && cycle.unit == "kPa"
            && std::abs((*cycle.primaryVariable - lower_) / span_ * 100.0 - cycle.percent) < 2.0;
        const bool currentOk = std::abs(4.0 + 0.16 * cycle.percent - cycle.currentMa) < 0.01;
        if (!pvOk || !currentOk)
            ++mismatched;
    }
    long cycles = 0;
    long mismatched = 0;

private:
    double lower_;
    double span_;
};

constexpr const char* kUsage = "usage: soak_bench [minutes (default 30)] [--fault-every N (default 40)]\n"
                               "Runs Auto Read against hart-sim, spoiling every N-th reply with each kind of fault in\n"
                               "turn, and prints cycles, retries, failures recovered, the log memo's lines, resident\n"
                               "memory, the cycle time's drift and the CPU share.\n";

int Fail(const char* what)
{
    std::fprintf(stderr, "soak_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 30;
    int faultEvery = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        char* end = nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--fault-every" && i + 1 < argc) {
            faultEvery = std::max(3, std::atoi(argv[++i]));
        } else if (const double value = std::strtod(arg.c_str(), &end); end != arg.c_str() && *end == '\0') {
            minutes = std::max(0.1, value);
        } else {
            std::fprintf(stderr, "soak_bench: unknown argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    lw::test::HartSimProcess sim(
        HART_SIM_PATH, { "--turnaround", "20", "--wave", "5,30", "--fault-every", std::to_string(faultEvery) });
    if (!sim.WaitForLink())
        return Fail("hart-sim did not start");
    ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);

    lw::LoopwiseApplication app(argc, argv);
    lw::test::RealTimePlatform platform;
    platform.reconnectAnswer = true;
    lw::THart6Com window(platform);
    window.show();
    if (const char* failure = BringOnLine(window))
        return Fail(failure);
    Ui::THart6Com& ui = window.Form();

    CycleChecker checker(ui.EDT_RangeLowerLimit->text().toDouble(), ui.EDT_RangeUpperLimit->text().toDouble());
    window.Context().AddAutoReadObserver(checker);

    const auto& stats = window.GetLink().TransactionStats();
    const auto before = stats;
    std::vector<double> cycleStarts;
    int last = -1;
    lw::test::RequestWatch watch(window, [&](const lw::test::RequestWatch::Request& r) {
        if (r.command == 1 && last != 1)
            cycleStarts.push_back(NowS());
        last = r.command;
        watch.requests.clear(); // only the callback is needed; keep the watch's memory flat
    });

    const double durationS = minutes * 60.0;
    const long rssStart = ResidentKiB();
    const double cpu0 = CpuSeconds();
    const double t0 = NowS();
    QTimer::singleShot(static_cast<int>(durationS * 1000.0), &window, [&] { ui.BTN_StopAutoRead->click(); });
    ui.BTN_AutoRead->click();
    const double wall = NowS() - t0;
    const long rssEnd = ResidentKiB();
    if (wall < durationS * 0.99 || !window.State().Connected)
        return Fail("the loop ended early");

    const double minute = std::min(60.0, wall / 2);
    const double firstMs = MeanCycleMs(cycleStarts, t0, t0 + minute);
    const double lastMs = MeanCycleMs(cycleStarts, t0 + wall - minute - 5.0, t0 + wall);
    const auto retries = stats.failedAttempts - before.failedAttempts;
    const auto questions = stats.failedCycles - before.failedCycles;
    std::printf("minutes=%.1f fault_every=%d\n", wall / 60.0, faultEvery);
    std::printf("cycles=%zu transactions=%llu attempts=%llu\n", cycleStarts.size(),
        static_cast<unsigned long long>(stats.transactions - before.transactions),
        static_cast<unsigned long long>(stats.attempts - before.attempts));
    std::printf("retries=%llu failed_cycles=%llu recovered=%s\n", static_cast<unsigned long long>(retries),
        static_cast<unsigned long long>(questions), window.State().Connected ? "all" : "no");
    std::printf("checked_cycles=%ld mismatched_fields=%ld\n", checker.cycles, checker.mismatched);
    const lw::LogMemo& memo = window.Context().Memo();
    std::printf("log_lines=%d (at most %d) dropped=%lld\n", memo.Lines(), memo.MaxLines(), memo.Dropped());
    std::printf("rss_kib: start %ld, end %ld, growth %ld\n", rssStart, rssEnd, rssEnd - rssStart);
    std::printf("cycle_ms: first minute %.1f, last minute %.1f\n", firstMs, lastMs);
    std::printf("cycle_drift_ratio=%.4f\n", firstMs > 0 ? lastMs / firstMs : 0.0);
    std::printf("cpu_fraction=%.4f\n", (CpuSeconds() - cpu0) / wall);

    window.Context().RemoveAutoReadObserver(checker);
    ui.BTN_OpenCom->click();
    window.close();
    return sim.Terminate() == 0 ? 0 : Fail("hart-sim did not stop cleanly");
}
