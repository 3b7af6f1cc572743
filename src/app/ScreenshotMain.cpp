// loopwise-screenshot [output.png] [--engineering]: the main window at width 1188 on a
// throw-away settings store, saved as an image (run it under xvfb-run for docs/screenshot.png).
#include "DebugPage.h"
#include "LoopwiseApplication.h"
#include "Platform.h"
#include "PosixSerialPort.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Real port objects, but no candidates: the screenshot never touches a device.
class ScreenshotPlatform final : public lw::Platform {
public:
    explicit ScreenshotPlatform(const QString& iniPath)
        : iniPath_(iniPath)
    {
    }
    std::unique_ptr<lw::SerialPort> MakePort() override { return std::make_unique<lw::PosixSerialPort>(); }
    std::vector<std::string> PortCandidates() override { return {}; }
    bool ProbePort(const std::string&) override { return false; }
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
    lw::SteadyClock clock_;
};

} // namespace

int main(int argc, char** argv)
{
    lw::LoopwiseApplication app(argc, argv);
    QString output = QStringLiteral("screenshot.png");
    bool engineering = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QStringLiteral("--engineering"))
            engineering = true;
        else
            output = arg;
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quorixHART6.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("ComX/width_size"), 1188);
    ScreenshotPlatform platform(ini);
    lw::THart6Com window(platform);
    if (engineering) {
        window.Form().PasswordEdt->setText(QStringLiteral("63846384"));
        window.Form().Button2->click();
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed; grabbing anyway\n");
    QTest::qWait(200);
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
