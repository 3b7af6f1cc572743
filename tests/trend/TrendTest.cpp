// The trend, the recording and the device status bar, on the real window with a simulated
// transmitter and a virtual clock.
#include "AutoReadHistory.h"
#include "CycleRecorder.h"
#include "DeviceStatus.h"
#include "DeviceStatusBar.h"
#include "Format.h"
#include "FullDisk.h"
#include "InstrumentWindow.h"
#include "MonitorModule.h"
#include "TransmitterLine.h"
#include "TrendWindow.h"

#include <QAbstractAxis>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <sys/resource.h>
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
        // Read while the loop runs: the header, the start of the run and one whole row per
        // cycle so far.
        const QStringList lines = FileLines(path);
        ASSERT_EQ(lines.size(), n + 2);
        EXPECT_EQ(lines.front().toStdString(), CycleRecorder::Header());
        const QStringList f = lines.back().split(u',');
        ASSERT_EQ(f.size(), 13);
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
        EXPECT_EQ(f[12], QString()) << "no event";
        EXPECT_EQ(
            History().StatusBar().Recording()->text(), QStringLiteral("Recording to %1: %2 rows").arg(path).arg(n));
    });
    window->findChild<QAction*>(QStringLiteral("ActionStopRecording"))->trigger();
    EXPECT_FALSE(History().Recorder().Recording());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("ActionStopRecording"))->isEnabled());
    EXPECT_EQ(History().StatusBar().Recording()->text(), QString());
    AutoRead(1);
    EXPECT_EQ(FileLines(path).size(), 7) << "the stop of the loop, then nothing after the recording's stop";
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

// Each row takes the wall clock of its own cycle, whatever the clock did between cycles (a
// suspend moves it on, a correction sets it back); each run of the loop starts with a row that
// says so and ends with one that says how, so an outage shows in the file.
TEST_F(TrendTest, RowsTakeTheWallTimeOfTheirCycleAndEveryStopAndStartIsMarked)
{
    Connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QDateTime wall(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::vector<QDateTime> read; // every reading of the wall clock, in order
    History().wallClock = [&] {
        read.push_back(wall);
        wall = wall.addSecs(1);
        return read.back();
    };
    ASSERT_TRUE(History().StartRecording(path));

    AutoRead(3, [&](int n) {
        if (n == 2)
            wall = wall.addSecs(600); // suspended for ten minutes
    });
    AutoRead(2, [&](int n) {
        if (n == 1)
            wall = wall.addSecs(-300); // the clock set back five minutes
    });
    AutoRead(100, [&](int n) {
        if (n == 1)
            instrument->InjectFault(FaultKind::Silence); // the instrument goes away
    });
    ASSERT_FALSE(window->State().Connected);
    ASSERT_EQ(read.size(), 9u);

    const struct {
        std::size_t reading; // the wall-clock reading the row carries
        const char* event; // nullptr: a cycle's row
    } expected[] = {
        { 0, CycleRecorder::kStarted },
        { 0, nullptr },
        { 1, nullptr },
        { 2, nullptr },
        { 3, CycleRecorder::kStopped },
        { 4, CycleRecorder::kStarted },
        { 4, nullptr },
        { 5, nullptr },
        { 6, CycleRecorder::kStopped },
        { 7, CycleRecorder::kStarted },
        { 7, nullptr },
        { 8, CycleRecorder::kLost },
    };
    QStringList lines = FileLines(path);
    ASSERT_EQ(lines.takeFirst().toStdString(), CycleRecorder::Header());
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(lines[static_cast<qsizetype>(i)].toStdString());
        const QStringList f = lines[static_cast<qsizetype>(i)].split(u',');
        ASSERT_EQ(f.size(), 13);
        EXPECT_EQ(f[0], read[expected[i].reading].toString(Qt::ISODateWithMs));
        if (expected[i].event == nullptr) {
            EXPECT_FALSE(f[3].isEmpty());
            EXPECT_EQ(f[12], QString());
        } else {
            EXPECT_EQ(f.mid(1, 11).join(QString()), QString()) << "no values in an event row";
            EXPECT_EQ(f[12], QLatin1String(expected[i].event));
        }
    }
    EXPECT_EQ(History().Recorder().Rows(), 6);
    // The trend follows the same clock: the step back took the points ahead of it away.
    const auto& samples = Trend().Samples();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[2].utcMs, read[5].toMSecsSinceEpoch());
    EXPECT_TRUE(samples[2].gapBefore);
}

// A disk that fills up in the middle of a row (here a file size limit, which cuts a write
// short the same way): the row's beginning is taken back, the file ends on its last whole row,
// the reason is shown and "Auto Read" goes on.
TEST_F(TrendTest, AFullDiskEndsTheRecordingOnItsLastWholeRowWithTheReason)
{
    Connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    ASSERT_TRUE(History().StartRecording(path));
    struct SizeLimit {
        rlimit saved {};
        void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN); // as the program does
        SizeLimit() { ::getrlimit(RLIMIT_FSIZE, &saved); }
        void Set(qint64 bytes)
        {
            rlimit limit = saved;
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        ~SizeLimit()
        {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, savedHandler);
        }
    } limit;
    qint64 whole = 0;
    const int cycles = AutoRead(5, [&](int n) {
        if (n == 2) {
            whole = QFileInfo(path).size();
            limit.Set(whole + 10); // room for the first ten bytes of the next row
        }
    });
    EXPECT_EQ(cycles, 5) << "Auto Read went on";
    EXPECT_FALSE(History().Recorder().Recording());
    EXPECT_EQ(QFileInfo(path).size(), whole);
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 4); // header, start, two cycles
    EXPECT_EQ(lines.back().split(u',').size(), 13);
    const QString expected = QStringLiteral("Recording stopped. Cannot write %1: File too large").arg(path);
    EXPECT_TRUE(MessageLines().contains(expected)) << MessageLines().join(u'|').toStdString();
    QMessageBox* box = RecordingError();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), expected);
    box->close();
}

// Moving a recording to another file never loses a row: it moves only once the new file is in
// place with its header, goes on in its own file when the new one cannot be made (the file
// already there left as it was), and asked for the file it records to, keeps recording there.
// A symbolic link at the new path stays; the rows go to the file it names.
TEST_F(TrendTest, MovingARecordingNeverLosesARow)
{
    Connect();
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.csv"));
    const QString missing = dir.filePath(QStringLiteral("missing/second.csv"));
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(History().StartRecording(first));
    AutoRead(2, [&](int n) {
        if (n != 1)
            return;
        EXPECT_FALSE(History().StartRecording(missing));
        const QString expected
            = QStringLiteral("Recording continues to %1. Cannot create %2: No such file or directory")
                  .arg(first, missing);
        EXPECT_TRUE(MessageLines().contains(expected)) << MessageLines().join(u'|').toStdString();
        ASSERT_NE(RecordingError(), nullptr);
        EXPECT_EQ(RecordingError()->text(), expected);
        RecordingError()->close();
        EXPECT_TRUE(History().StartRecording(first)) << "the file it records to";
    });
    EXPECT_EQ(History().Recorder().Rows(), 2);

    {
        QFile earlier(kept);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier recording\n");
    }
    {
        FileSizeLimit full(10);
        EXPECT_FALSE(History().StartRecording(kept));
    }
    EXPECT_TRUE(MessageLines().contains(
        QStringLiteral("Recording continues to %1. Cannot write %2: File too large").arg(first, kept)));
    if (QMessageBox* box = RecordingError())
        box->close();
    AutoRead(1);
    EXPECT_EQ(FileLines(kept), QStringList { QStringLiteral("an earlier recording") });
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("first.csv"), QStringLiteral("kept.csv") }));

    std::filesystem::create_symlink("kept.csv", link.toStdString());
    ASSERT_TRUE(History().StartRecording(link));
    AutoRead(1);
    History().StopRecording();
    EXPECT_TRUE(std::filesystem::is_symlink(link.toStdString()));
    const QStringList moved = FileLines(kept);
    ASSERT_EQ(moved.size(), 4); // header, start, one cycle, stop
    EXPECT_EQ(moved.front().toStdString(), CycleRecorder::Header());

    // Every cycle recorded before the move is in the first file: two, then one after the failed moves.
    const QStringList lines = FileLines(first);
    ASSERT_EQ(lines.size(), 8) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.front().toStdString(), CycleRecorder::Header());
    EXPECT_EQ(lines.filter(QLatin1String(CycleRecorder::kStarted)).size(), 2);
    EXPECT_EQ(lines.filter(QLatin1String(CycleRecorder::kStopped)).size(), 2);
}

// A value that is not a finite number breaks its line like a missing one; the axes keep the
// range of the finite values around it.
TEST_F(TrendTest, NonFiniteValuesAreGapsAndLeaveTheAxesToTheOthers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::optional<float> pv;
        float current;
        int pvLines;
        int currentPoints;
    } cases[] = {
        { "PV NaN", nan, 12.0f, 2, 3 },
        { "PV +inf", inf, 12.0f, 2, 3 },
        { "PV -inf", -inf, 12.0f, 2, 3 },
        { "current NaN", 50.0f, nan, 1, 2 },
        { "current +inf", 50.0f, inf, 1, 2 },
        { "both", nan, -inf, 2, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendWindow trend;
        const qint64 start = 1'700'000'000'000;
        trend.Append({ start, 10.0f, 8.0f, false }, QStringLiteral("kPa"));
        trend.Append({ start + 1000, c.pv, c.current, false }, QStringLiteral("kPa"));
        trend.Append({ start + 2000, 30.0f, 16.0f, false }, QStringLiteral("kPa"));
        trend.Refresh();
        const int pvPoints = 2 + (c.pvLines == 1 ? 1 : 0);
        EXPECT_EQ(trend.PlottedPrimaryPoints(), pvPoints);
        EXPECT_EQ(trend.PrimaryLines(), c.pvLines);
        EXPECT_EQ(trend.PlottedCurrentPoints(), c.currentPoints);
        const QList<QAbstractAxis*> axes = trend.Chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 2);
        const auto* pvAxis = qobject_cast<QValueAxis*>(axes[0]);
        const auto* currentAxis = qobject_cast<QValueAxis*>(axes[1]);
        // 10 to 50 (or 30) with a margin of a twentieth; the current's 4 to 20 mA.
        EXPECT_DOUBLE_EQ(pvAxis->min(), 10.0 - (c.pvLines == 1 ? 2.0 : 1.0));
        EXPECT_DOUBLE_EQ(pvAxis->max(), (c.pvLines == 1 ? 50.0 + 2.0 : 30.0 + 1.0));
        EXPECT_DOUBLE_EQ(currentAxis->min(), 4.0 - 0.8);
        EXPECT_DOUBLE_EQ(currentAxis->max(), 20.0 + 0.8);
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
