// loopwise-screenshot [output.png] [--engineering] [--sim LINK]: the main window at width 1188
// on a throw-away settings store, saved as an image (run it under xvfb-run; scripts/screenshot
// makes docs/screenshot.png). With --sim the window first finds the instrument on LINK (a
// hart-sim link), reads every group box and runs one Auto Read cycle, so the tool is shown at
// work.
#include "DebugPage.h"
#include "LoopwiseApplication.h"
#include "Platform.h"
#include "PosixSerialPort.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Real port objects; the only candidate is the simulator's link, when one is given, so the
// screenshot never touches a device.
class ScreenshotPlatform final : public lw::Platform {
public:
    ScreenshotPlatform(const QString& iniPath, std::string simLink)
        : iniPath_(iniPath)
        , simLink_(std::move(simLink))
    {
    }
    std::unique_ptr<lw::SerialPort> MakePort() override { return std::make_unique<lw::PosixSerialPort>(); }
    std::vector<std::string> PortCandidates() override
    {
        return simLink_.empty() ? std::vector<std::string> {} : std::vector<std::string> { simLink_ };
    }
    bool ProbePort(const std::string& name) override { return !simLink_.empty() && name == simLink_; }
    lw::Clock& GetClock() override { return clock_; }
    std::unique_ptr<QSettings> OpenSettings() override
    {
        return std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    }
    void ShowOpenFailed() override { }
    bool AskReconnect() override { return false; }
    void ShowConversionError(const QString&) override { }

private:
    QString iniPath_;
    std::string simLink_;
    lw::SteadyClock clock_;
};

// Finds the instrument, clicks every Read button of the panel, and runs one Auto Read cycle.
bool ShowAtWork(lw::THart6Com& window)
{
    Ui::THart6Com& ui = window.Form();
    ui.BTN_FindCom->click();
    ui.BTN_OpenCom->click();
    ui.BTN_SearchAddr->click();
    if (!window.State().Connected)
        return false;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->objectName().startsWith(QStringLiteral("BTN_Read")) && button->isEnabled())
            button->click();
    }
    // The monitoring loop runs until "Stop Read"; two seconds hold at least one whole cycle.
    QTimer::singleShot(2000, &window, [&ui] { ui.BTN_StopAutoRead->click(); });
    ui.BTN_AutoRead->click();
    return window.State().Connected;
}

} // namespace

int main(int argc, char** argv)
{
    lw::LoopwiseApplication app(argc, argv);
    QString output = QStringLiteral("screenshot.png");
    bool engineering = false;
    std::string simLink;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--engineering"))
            engineering = true;
        else if (args[i] == QStringLiteral("--sim") && i + 1 < args.size())
            simLink = args[++i].toStdString();
        else
            output = args[i];
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quorixHART6.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("ComX/width_size"), 1188);
    ScreenshotPlatform platform(ini, simLink);
    lw::THart6Com window(platform);
    if (engineering) {
        window.Form().PasswordEdt->setText(QStringLiteral("63846384"));
        window.Form().Button2->click();
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed; grabbing anyway\n");
    if (!simLink.empty() && !ShowAtWork(window)) {
        std::fprintf(stderr, "no instrument found on %s\n", simLink.c_str());
        return 1;
    }
    QTest::qWait(200);
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
