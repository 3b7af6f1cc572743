// loopwise-screenshot [output.png] [--engineering] [--at-work] [--line-monitor]: the main window
// at width 1188 on a throw-away settings store, saved as an image (run it under xvfb-run;
// scripts/screenshot makes the ones in docs/). --at-work shows the window after a connect to
// the simulated transmitter on virtual time, every group box read and one Auto Read cycle;
// --line-monitor saves the Line Monitor instead, after a connect and a few Auto Read cycles;
// --compare saves "Compare with Instrument…" after three parameters changed since a save.
#include "CompareDialog.h"
#include "ConfigMenus.h"
#include "DebugPage.h"
#include "InstrumentCodec.h"
#include "LineMonitor.h"
#include "LoopwiseApplication.h"
#include "Platform.h"
#include "PosixSerialPort.h"
#include "SimulatedPort.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr const char* kSimulatedPortName = "/dev/ttyUSB0";

// Real port objects, but no candidates: the screenshot never touches a device. With a
// simulated instrument, its one port is the simulated transmitter on virtual time.
class ScreenshotPlatform final : public lw::Platform {
public:
    ScreenshotPlatform(const QString& iniPath, bool simulated)
        : iniPath_(iniPath)
        , simulated_(simulated)
    {
    }
    std::unique_ptr<lw::SerialPort> MakePort(const std::string& /*name*/) override
    {
        if (!simulated_)
            return std::make_unique<lw::PosixSerialPort>();
        lw::TransmitterConfig config;
        config.waveAmplitude = 5.0;
        config.wavePeriodS = 2.0;
        auto port = std::make_unique<lw::SimulatedPort>(virtualClock_, config);
        instrument = port.get();
        return port;
    }
    std::vector<lw::PortCandidate> PortCandidates() override
    {
        if (!simulated_)
            return {};
        return { { kSimulatedPortName, {}, {} } };
    }
    lw::PortProbe ProbePort(const std::string&) override
    {
        return simulated_ ? lw::PortProbe::Opens : lw::PortProbe::Fails;
    }
    lw::Clock& GetClock() override { return simulated_ ? static_cast<lw::Clock&>(virtualClock_) : clock_; }
    std::unique_ptr<QSettings> OpenSettings() override
    {
        return std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    }
    void ShowOpenFailed(const QString&) override { }
    bool AskReconnect() override { return false; }
    void ShowConversionError(const QString&) override { }
    bool AskReturnToProcess(float) override { return false; }

    lw::SimulatedPort* instrument = nullptr; // the last simulated port made

private:
    QString iniPath_;
    bool simulated_;
    lw::SteadyClock clock_;
    lw::VirtualClock virtualClock_;
};

// Connects to the simulated transmitter.
bool Connect(lw::THart6Com& window, ScreenshotPlatform& platform)
{
    window.Form().BTN_FindCom->click();
    window.Form().BTN_OpenCom->click();
    window.Form().BTN_Connect->click();
    return platform.instrument != nullptr && window.State().Connected;
}

// Clicks every Read button of the panel, so each group box shows what the instrument holds.
void ReadEverything(lw::THart6Com& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->objectName().startsWith(QStringLiteral("BTN_Read")) && button->isEnabled())
            button->click();
}

// Runs `cycles` Auto Read cycles on the connected simulated transmitter.
void Monitor(lw::THart6Com& window, ScreenshotPlatform& platform, int cycles)
{
    int requests = 0;
    platform.instrument->Line().onTrace = [&](const lw::TransmitterLine::TraceEvent& e) {
        if (!e.outgoing && ++requests == 2 * cycles - 1)
            QTimer::singleShot(0, &window, [&window] { window.Form().BTN_StopAutoRead->click(); });
    };
    window.Form().BTN_AutoRead->click();
    platform.instrument->Line().onTrace = nullptr;
}

// Saves the configuration, changes three parameters behind the tool's back and grabs the
// comparison; true when the image was written.
bool GrabComparison(lw::THart6Com& window, ScreenshotPlatform& platform, const QString& folder, const QString& output)
{
    auto* menus = window.findChild<lw::ConfigMenus*>();
    const QString file = folder + QStringLiteral("/pt-101.json");
    menus->askFileName = [&](const QString&, bool, const QString&) { return file; };
    menus->inform = [](const QString&) {};
    window.findChild<QAction*>(QStringLiteral("ActionSaveConfiguration"))->trigger();
    lw::TransmitterState& state = platform.instrument->State();
    state.damping = 2.0f;
    state.alarmHighMa = 22.0f;
    const auto tag = lw::PackAsciiField("PT-102", 8);
    std::copy(tag.begin(), tag.end(), state.tag.begin());
    bool saved = false;
    menus->onCompareDialog = [&](lw::CompareDialog& dialog) {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            std::fprintf(stderr, "comparison not exposed; grabbing anyway\n");
        QTest::qWait(200);
        saved = dialog.grab().save(output);
    };
    window.findChild<QAction*>(QStringLiteral("ActionCompareWithInstrument"))->trigger();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    lw::LoopwiseApplication app(argc, argv);
    QString output = QStringLiteral("screenshot.png");
    bool engineering = false;
    bool atWork = false;
    bool lineMonitor = false;
    bool compare = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QStringLiteral("--engineering"))
            engineering = true;
        else if (arg == QStringLiteral("--at-work"))
            atWork = true;
        else if (arg == QStringLiteral("--line-monitor"))
            lineMonitor = true;
        else if (arg == QStringLiteral("--compare"))
            compare = true;
        else
            output = arg;
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quorixHART6.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("ComX/width_size"), 1188);
    ScreenshotPlatform platform(ini, atWork || lineMonitor || compare);
    lw::THart6Com window(platform);
    if (engineering) {
        window.Form().PasswordEdt->setText(QStringLiteral("63846384"));
        window.Form().Button2->click();
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed; grabbing anyway\n");
    QWidget* shown = &window;
    if ((atWork || lineMonitor || compare) && !Connect(window, platform)) {
        std::fprintf(stderr, "the simulated transmitter did not come on line\n");
        return 1;
    }
    if (compare) {
        if (!GrabComparison(window, platform, dir.path(), output)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            return 1;
        }
        return 0;
    }
    if (atWork) {
        ReadEverything(window);
        Monitor(window, platform, 1);
    }
    if (lineMonitor) {
        Monitor(window, platform, 4);
        lw::LineMonitor& monitor = window.LineMonitorWindow();
        monitor.ShowMonitor();
        monitor.resize(1480, 560);
        // A request and its reply selected, as when copying them.
        for (int row : { monitor.Filter().rowCount() - 4, monitor.Filter().rowCount() - 3 })
            monitor.Table()->selectionModel()->select(
                monitor.Filter().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shown = &monitor;
        if (!QTest::qWaitForWindowExposed(shown))
            std::fprintf(stderr, "monitor not exposed; grabbing anyway\n");
    }
    QTest::qWait(200);
    if (!shown->grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
