// The trend, the recording and the device status bar, on the real window with a simulated
// transmitter and a virtual clock.
#include "AutoReadHistory.h"
#include "CycleRecorder.h"
#include "DeviceStatus.h"
#include "DeviceStatusBar.h"
#include "Format.h"
#include "InstrumentWindow.h"
#include "MonitorModule.h"
#include "TrendWindow.h"

#include <QAbstractAxis>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <vector>

namespace lw::test {
namespace {

// Runs a check after every completed cycle of "Auto Read" and stops the loop after `cycles`.
class CycleWatch : public AutoReadObserver {
public:
    CycleWatch(CommandContext& ctx, MonitorModule& monitor, int cycles, std::function<void(int)> check)
        : ctx_(ctx)
        , monitor_(monitor)
        , cycles_(cycles)
        , check_(std::move(check))
    {
        ctx_.AddAutoReadObserver(*this);
    }
    ~CycleWatch() override { ctx_.RemoveAutoReadObserver(*this); }
    void CycleCompleted(const AutoReadCycle&) override
    {
        ++seen;
        if (check_)
            check_(seen);
        if (seen >= cycles_)
            monitor_.StopAutoRead();
    }
    int seen = 0;

private:
    CommandContext& ctx_;
    MonitorModule& monitor_;
    int cycles_;
    std::function<void(int)> check_;
};

class TrendTest : public InstrumentWindowTest {
protected:
    AutoReadHistory& History() { return window->History(); }
    TrendWindow& Trend() { return History().Trend(); }
    // "Auto Read" for `cycles` cycles, `check` run after each with its number.
    int AutoRead(int cycles, std::function<void(int)> check = {})
    {
        CycleWatch watch(window->Context(), window->Monitor(), cycles, std::move(check));
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        return watch.seen;
    }
    void ShowEngineeringPage()
    {
        ui().PasswordEdt->setText(QStringLiteral("63846384"));
        QTest::mouseClick(ui().Button2, Qt::LeftButton);
    }
    // A value printed as the window prints its edits (Format).
    static QString Q(const std::string& text) { return QString::fromStdString(text); }
    QStringList FileLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        EXPECT_EQ(lines.takeLast(), QString()) << "the file ends with a whole line";
        return lines;
    }
    QMessageBox* RecordingError() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"RecordingError" && w->isVisible())
                return qobject_cast<QMessageBox*>(w);
        return nullptr;
    }
};

TEST_F(TrendTest, OnePointPerCycleWithTheShownValuesAGapAtEachStopAndClearedOnConnect)
{
    config.waveAmplitude = 40.0; // kPa: values change from cycle to cycle
    config.wavePeriodS = 5.0;
    Connect();
    const int cycles = AutoRead(6, [&](int n) {
        ASSERT_EQ(Trend().Samples().size(), static_cast<std::size_t>(n));
        const TrendSample& last = Trend().Samples().back();
        ASSERT_TRUE(last.primaryVariable);
        EXPECT_EQ(Q(Format("%+.4e", static_cast<double>(*last.primaryVariable))), ui().EDT_PrimaryVarible->text());
        EXPECT_EQ(Q(Format("%+.3f", static_cast<double>(last.currentMa))), ui().EDT_DataCurrent->text());
    });
    ASSERT_EQ(cycles, 6);
    const auto& samples = Trend().Samples();
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_GT(samples[i].utcMs, samples[i - 1].utcMs) << "times follow the virtual clock";
    EXPECT_NE(samples.front().primaryVariable, samples.back().primaryVariable);

    AutoRead(3);
    Trend().Refresh();
    EXPECT_EQ(Trend().Samples().size(), 9u);
    EXPECT_EQ(Trend().PlottedPrimaryPoints(), 9);
    EXPECT_EQ(Trend().PrimaryLines(), 2) << "the line breaks where Auto Read was stopped";
    EXPECT_EQ(
        Trend().Chart()->axes(Qt::Vertical, nullptr).front()->titleText(), QStringLiteral("Primary variable (kPa)"));

    QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);
    EXPECT_TRUE(Trend().Samples().empty()) << "a new connect starts the trend over";
}

// The trend keeps at most the longest span, whatever the run time, and shows the chosen one.
TEST_F(TrendTest, SpanBoundsThePointsKeptAndShown)
{
    TrendWindow trend;
    EXPECT_EQ(trend.SpanMinutes(), 10);
    const qint64 start = 1'700'000'000'000;
    for (int s = 0; s <= 2 * 3600; ++s) // two hours, one cycle a second
        trend.Append({ start + s * 1000LL, static_cast<float>(s), 4.0f + static_cast<float>(s % 16), false },
            QStringLiteral("kPa"));
    EXPECT_EQ(trend.Samples().size(), 3601u) << "an hour and its last second";
    trend.Refresh();
    EXPECT_EQ(trend.PlottedPrimaryPoints(), 601);
    EXPECT_EQ(trend.PlottedCurrentPoints(), 601);
    trend.SetSpanMinutes(1);
    EXPECT_EQ(trend.PlottedPrimaryPoints(), 61);
    trend.SetSpanMinutes(60);
    EXPECT_EQ(trend.PlottedPrimaryPoints(), 3601);
    // The value under the cursor: the nearest sample.
    EXPECT_TRUE(trend.ValueText(start + 7000LL * 1000 + 400).contains(QStringLiteral("PV +7.0000e+03 kPa")));
    EXPECT_TRUE(trend.ValueText(start + 7000LL * 1000 + 600).contains(QStringLiteral("PV +7.0010e+03 kPa")));
    trend.resize(800, 450);
    trend.show();
    QApplication::processEvents(); // the chart lays out its plot area
    auto* viewport = trend.findChild<QChartView*>()->viewport();
    // Four fifths along the axis of the last hour: some 48 minutes after the first kept sample.
    const QPointF right(viewport->width() * 4 / 5, viewport->height() / 2);
    QMouseEvent move(
        QEvent::MouseMove, right, viewport->mapToGlobal(right), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(trend.CursorText().contains(QStringLiteral("PV +6."))) << trend.CursorText().toStdString();
    trend.hide();

    // Fast cycles: the count bounds it too.
    trend.Clear();
    for (std::size_t i = 0; i < TrendWindow::kMaxSamples + 500; ++i)
        trend.Append({ start + static_cast<qint64>(i) * 10, 1.0f, 4.0f, false }, QStringLiteral("kPa"));
    EXPECT_EQ(trend.Samples().size(), TrendWindow::kMaxSamples);
}

TEST_F(TrendTest, RecordingMatchesTheShownValuesAndIsCompleteAfterEveryCycle)
{
    config.waveAmplitude = 40.0;
    config.wavePeriodS = 5.0;
    Connect();
    instrument->State().fixedCurrent = true; // a status byte of 0x08 in every row
    instrument->State().fixedCurrentMa = 12.5f;
    ShowEngineeringPage();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    History().askRecordingPath = [&] { return path; };
    window->findChild<QAction*>(QStringLiteral("ActionRecordAutoRead"))->trigger();
    ASSERT_TRUE(History().Recorder().Recording());
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("ActionStopRecording"))->isEnabled());

    AutoRead(4, [&](int n) {
        // Read while the loop runs: the header and one whole row per cycle so far.
        const QStringList lines = FileLines(path);
        ASSERT_EQ(lines.size(), n + 1);
        EXPECT_EQ(lines.front().toStdString(), CycleRecorder::Header());
        const QStringList f = lines.back().split(u',');
        ASSERT_EQ(f.size(), 12);
        EXPECT_TRUE(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid()) << f[0].toStdString();
        EXPECT_TRUE(f[0].endsWith(u'Z'));
        EXPECT_EQ(Q(Format("%+.4e", f[1].toDouble())), ui().EDT_PrimaryVarible->text());
        EXPECT_EQ(f[2], ui().EDT_PVUnit->text());
        EXPECT_EQ(Q(Format("%+.3f", f[3].toDouble())), ui().EDT_DataCurrent->text());
        EXPECT_EQ(Q(Format("%+.3f", f[4].toDouble())), ui().EDT_RangePercent->text());
        EXPECT_EQ(f[5], QStringLiteral("0x08"));
        EXPECT_EQ(f[6], QStringLiteral("Loop current fixed"));
        EXPECT_EQ(Q(Format("%.1f", f[7].toDouble())), ui().DPValueEdt->text());
        EXPECT_EQ(Q(Format("%.1f", f[11].toDouble())), ui().APValueEdt->text());
        EXPECT_EQ(
            History().StatusBar().Recording()->text(), QStringLiteral("Recording to %1: %2 rows").arg(path).arg(n));
    });
    window->findChild<QAction*>(QStringLiteral("ActionStopRecording"))->trigger();
    EXPECT_FALSE(History().Recorder().Recording());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("ActionStopRecording"))->isEnabled());
    EXPECT_EQ(History().StatusBar().Recording()->text(), QString());
    AutoRead(1);
    EXPECT_EQ(FileLines(path).size(), 5) << "nothing recorded after the stop";
}

// A file that cannot be created, or written: the message, the recording ends, the loop goes on.
TEST_F(TrendTest, UnwritablePathGivesTheMessageAndAutoReadGoesOn)
{
    Connect();
    QTemporaryDir dir;
    for (const QString& path : { dir.filePath(QStringLiteral("missing/run.csv")), QStringLiteral("/dev/full") }) {
        SCOPED_TRACE(path.toStdString());
        Reset();
        bool started = true;
        const int cycles = AutoRead(4, [&](int n) {
            if (n == 2)
                started = History().StartRecording(path);
        });
        EXPECT_FALSE(started);
        EXPECT_EQ(cycles, 4) << "Auto Read went on";
        EXPECT_FALSE(History().Recorder().Recording());
        const QString expected = path.startsWith(u"/dev")
            ? QStringLiteral("Recording stopped. Cannot write /dev/full: No space left on device")
            : QStringLiteral("Recording stopped. Cannot create %1: No such file or directory").arg(path);
        EXPECT_TRUE(MessageLines().contains(expected)) << MessageLines().join(u'|').toStdString();
        QMessageBox* box = RecordingError();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), expected);
        EXPECT_EQ(History().StatusBar().Recording()->text(), expected);
        box->close();
    }
}

TEST_F(TrendTest, IndicatorFollowsTheStatusByteAndReadsCommand48OnlyWhenMoreStatusIsAvailable)
{
    Connect();
    QToolButton* indicator = History().StatusBar().Indicator();
    const struct {
        std::uint8_t injected;
        bool fixedCurrent;
        const char* text;
        bool reads48;
    } cases[] = {
        { 0x00, false, "Device OK", false },
        { 0x00, true, "Loop current fixed", false },
        { 0x81, false, "Device malfunction, Primary variable out of limits", false },
        { 0x10, false, "More status available", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        instrument->State().injectedStatus = c.injected;
        instrument->State().fixedCurrent = c.fixedCurrent;
        instrument->State().fixedCurrentMa = 12.0f;
        Press(ui().BTN_ReadDamp);
        EXPECT_EQ(indicator->text(), QString::fromLatin1(c.text));
        for (const DeviceStatusFlag& flag : kDeviceStatusFlags)
            EXPECT_TRUE(indicator->toolTip().contains(
                QString::fromLatin1(flag.name.data(), static_cast<qsizetype>(flag.name.size()))));
        Reset();
        QTest::mouseClick(indicator, Qt::LeftButton);
        if (c.reads48) {
            EXPECT_EQ(instrument->Commands(), std::vector<int> { 48 });
            EXPECT_EQ(MessageLines().back(), QStringLiteral("Additional device status: 00 00 00 00 00 00 00 00 00"));
        } else {
            EXPECT_TRUE(instrument->Commands().empty());
        }
    }

    // A fault injected on the line: the simulator says so in command 48.
    instrument->State().injectedStatus = 0;
    instrument->Line().InjectFaultEvery(1000);
    Press(ui().BTN_ReadDamp);
    EXPECT_EQ(indicator->text(), QStringLiteral("More status available"));
    Reset();
    QTest::mouseClick(indicator, Qt::LeftButton);
    EXPECT_EQ(MessageLines().back(), QStringLiteral("Additional device status: 01 00 00 00 00 00 00 00 00"));

    // Not connected: a message, nothing sent, no failure path.
    window->State().Connected = false;
    Reset();
    QTest::mouseClick(indicator, Qt::LeftButton);
    EXPECT_TRUE(instrument->Commands().empty());
    EXPECT_TRUE(instrument->IsOpen());
    EXPECT_EQ(MessageLines().back(), QStringLiteral("Additional device status: the instrument is not connected."));
}

TEST_F(TrendTest, MenusOpenTheTrendAndLeaveThePanelAsDesigned)
{
    StartWindow();
    auto* trend = window->findChild<QAction*>(QStringLiteral("ActionTrend"));
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    trend->trigger();
    EXPECT_TRUE(Trend().isVisible());
    EXPECT_EQ(ui().Panel2->geometry(), QRect(0, 0, 1177, 553));
    EXPECT_EQ(History().StatusBar().Indicator()->text(), QStringLiteral("No instrument on line"));
}

} // namespace
} // namespace lw::test
