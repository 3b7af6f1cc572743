// Fills the log memo of the real window (offscreen) with request echoes, a million by default
// (some three weeks of "Auto Read" at two lines a cycle), and prints what the memo keeps and
// what it costs, against a plain memo without the cap filled with a tenth of them:
//   lines=<shown> dropped=<count> cap=<lines at most>
//   rss_mib: start, filled, cleared
//   uncapped_bytes_per_line=<growth of the plain memo per line>
//   projected_uncapped_mib=<that times the lines appended>
//   capped_to_uncapped_ratio=<growth filled / projected>
//   within_budget=<yes|no: filled within 150 MiB>
//   log_memo_bench [lines]
#include "ProcessMemory.h"
#include "TestPlatform.h"

#include "CommandContext.h"
#include "LoopwiseApplication.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kBudgetMiB = 150;

double NowS()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MiB(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

// A request echo as the transaction engine writes it, a different one each time.
QString Echo(long n)
{
    return QStringLiteral("5*FF82A6B6%1010001")
        .arg(static_cast<qulonglong>(n) & 0xFFFFFFu, 6, 16, QChar(u'0'))
        .toUpper();
}

} // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: log_memo_bench [lines (default 1000000)]\n");
            return 0;
        }
        lines = std::max(1L, std::atol(arg.c_str()));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    lw::LoopwiseApplication app(argc, argv);
    lw::test::TestPlatform platform;
    lw::THart6Com window(platform);
    window.show();
    QApplication::processEvents();
    lw::LogMemo& memo = window.Context().Memo();

    const long rssStart = ResidentKiB();
    const double t0 = NowS();
    for (long n = 0; n < lines; ++n) {
        window.Context().Log(Echo(n));
        if (n % 1000 == 0)
            QApplication::processEvents(); // the loop lets the window paint now and then
    }
    QApplication::processEvents();
    const double fillS = NowS() - t0;
    const long rssFilled = ResidentKiB();
    std::printf("lines=%d dropped=%lld cap=%d\n", memo.Lines(), memo.Dropped(), memo.MaxLines());
    std::printf("fill_seconds=%.1f for %ld lines\n", fillS, lines);
    window.Form().ClearBtn->click();
    QApplication::processEvents();
    const long rssCleared = ResidentKiB();
    std::printf("rss_mib: start %.1f, filled %.1f, cleared %.1f\n", MiB(rssStart), MiB(rssFilled), MiB(rssCleared));

    // The same lines into a plain memo of the same kind, shown, without the cap.
    const long sample = std::max(1L, std::min(lines / 10, 100'000L));
    const long rssBefore = ResidentKiB();
    {
        QPlainTextEdit plain;
        plain.setReadOnly(true);
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        plain.resize(window.Form().Memo1->size());
        plain.show();
        for (long n = 0; n < sample; ++n) {
            plain.appendPlainText(Echo(n));
            if (n % 1000 == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        const double perLine = static_cast<double>(ResidentKiB() - rssBefore) * 1024.0 / static_cast<double>(sample);
        const double projectedMiB = perLine * static_cast<double>(lines) / (1024.0 * 1024.0);
        std::printf("uncapped_bytes_per_line=%.0f (over %ld lines)\n", perLine, sample);
        std::printf("projected_uncapped_mib=%.0f\n", projectedMiB);
        std::printf(
            "capped_to_uncapped_ratio=%.3f\n", projectedMiB > 0 ? MiB(rssFilled - rssStart) / projectedMiB : 0.0);
    }
    std::printf("within_budget=%s (filled %.1f MiB, budget %ld MiB)\n", MiB(rssFilled) <= kBudgetMiB ? "yes" : "no",
        MiB(rssFilled), kBudgetMiB);
    window.close();
    return MiB(rssFilled) <= kBudgetMiB ? 0 : 1;
}
