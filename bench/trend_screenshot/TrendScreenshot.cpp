// trend_screenshot [output.png] [seconds]: "Auto Read" against a hart-sim process whose
// pressure follows a slow wave, the trend open on its one-minute span; after `seconds`
// (default 75) the trend window is saved as an image (docs/trend.png).
#include "AutoReadHistory.h"
#include "BenchWindow.h"
#include "HartSimProcess.h"
#include "LoopwiseApplication.h"
#include "RealTimePlatform.h"
#include "THart6Com.h"
#include "TrendWindow.h"
#include "ui_THart6Com.h"

#include <QApplication>
#include <QChartView>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string output = "trend.png";
    int seconds = 75;
    if (argc > 1)
        output = argv[1];
    if (argc > 2)
        seconds = std::max(5, std::atoi(argv[2]));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // 25 kPa with a wave of 30 kPa over 40 s on the 0..100 kPa range: the current swings
    // between 12.8 mA and the low saturation, 3.8 mA.
    lw::test::HartSimProcess sim(HART_SIM_PATH, { "--turnaround", "20", "--wave", "30,40" });
    if (!sim.WaitForLink()) {
        std::fprintf(stderr, "trend_screenshot: hart-sim did not start\n");
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);

    lw::LoopwiseApplication app(argc, argv);
    lw::test::RealTimePlatform platform;
    lw::THart6Com window(platform);
    window.show();
    if (const char* failure = BringOnLine(window)) {
        std::fprintf(stderr, "trend_screenshot: %s\n", failure);
        return 1;
    }
    lw::TrendWindow& trend = window.History().Trend();
    trend.SetSpanMinutes(1);
    trend.resize(900, 500);
    window.History().ShowTrend();

    bool saved = false;
    QTimer::singleShot(seconds * 1000, &window, [&] {
        trend.Refresh();
        // The value under the cursor, two thirds along the time axis.
        QWidget* viewport = trend.findChild<QChartView*>()->viewport();
        const QPointF at(viewport->width() * 2 / 3, viewport->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        saved = trend.grab().save(QString::fromStdString(output));
        window.Form().BTN_StopAutoRead->click();
    });
    window.Form().BTN_AutoRead->click();

    window.Form().BTN_OpenCom->click();
    window.close();
    sim.Terminate();
    if (!saved) {
        std::fprintf(stderr, "trend_screenshot: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu points\n", output.c_str(), trend.Samples().size());
    return 0;
}
