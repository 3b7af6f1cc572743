// The line monitor on the real window and a simulated transmitter on virtual time.
#include "LineMonitor.h"
#include "InstrumentWindow.h"
#include "MainMenus.h"
#include "MonitorModule.h"
#include "TraceDecoder.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QTableView>
#include <QTimer>

#include <string>
#include <vector>

namespace lw::test {
namespace {

constexpr double kCharMs = ReplyReceiver::kTraceCharMs;

class LineMonitorTest : public InstrumentWindowTest {
protected:
    LineMonitor& Monitor() { return window->LineMonitorWindow(); }

    // Connects, then runs `cycles` Auto Read cycles; returns the clock reading at the connect.
    double ConnectAndAutoRead(int cycles)
    {
        StartWindow();
        OpenPort();
        const double connectAt = platform.clock.NowMs();
        QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);
        EXPECT_TRUE(window->State().Connected);
        AutoRead(cycles);
        return connectAt;
    }
    // Runs "Auto Read" for `cycles` cycles (or until the loop ends by itself); `onRequest`
    // runs in the loop's event handling after each request the instrument received.
    void AutoRead(int cycles, std::function<void(int)> onRequest = {})
    {
        int requests = 0;
        instrument->Line().onTrace = [this, &requests, cycles, onRequest](const TransmitterLine::TraceEvent& e) {
            if (e.outgoing)
                return;
            const int n = ++requests;
            // Stopping while the last cycle's first request runs finishes that cycle.
            if (n == 2 * cycles - 1 || n > 40)
                QTimer::singleShot(0, window.get(), [this] { window->Monitor().StopAutoRead(); });
            if (onRequest)
                QTimer::singleShot(0, window.get(), [onRequest, n] { onRequest(n); });
        };
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = nullptr;
    }
    // The rows the monitor holds, once the event loop has turned.
    std::vector<TraceRow> Rows()
    {
        QCoreApplication::processEvents();
        std::vector<TraceRow> rows;
        for (int r = 0; r < Monitor().Model().rowCount(); ++r)
            rows.push_back(Monitor().Model().Row(r).row);
        return rows;
    }
    // The rows after the last mark of an emptied trace.
    std::vector<TraceRow> RowsSinceClear()
    {
        std::vector<TraceRow> rows = Rows();
        auto mark = std::find_if(rows.rbegin(), rows.rend(), [](const TraceRow& r) { return r.cleared; });
        EXPECT_NE(mark, rows.rend()) << "no mark where the trace was emptied";
        return { mark.base(), rows.end() };
    }
    // "direction command response check" of each row, e.g. "received 1 0 ok good".
    static std::vector<std::string> Summary(const std::vector<TraceRow>& rows)
    {
        std::vector<std::string> out;
        for (const TraceRow& r : rows) {
            std::string s = r.kind == TraceKind::Request ? "sent"
                : r.kind == TraceKind::Timeout           ? "time-out"
                                                         : "received";
            if (r.command >= 0)
                s += ' ' + std::to_string(r.command);
            if (!r.cells[TraceRow::kResponse].empty())
                s += ' ' + r.cells[TraceRow::kResponse];
            if (!r.cells[TraceRow::kCheck].empty())
                s += ' ' + r.cells[TraceRow::kCheck];
            out.push_back(s);
        }
        return out;
    }
    int ShownRows() const { return window->LineMonitorWindow().Filter().rowCount(); }
    static double Time(const TraceRow& row) { return std::stod(row.cells[TraceRow::kTime]); }
};

TEST_F(LineMonitorTest, ConnectAndTwoAutoReadCyclesFollowTheLineLive)
{
    StartWindow();
    OpenPort();
    const double connectAt = platform.clock.NowMs();
    QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window->State().Connected);
    std::vector<int> shownDuringLoop;
    AutoRead(2, [&](int) { shownDuringLoop.push_back(Monitor().Model().rowCount()); });

    const std::vector<TraceRow> rows = RowsSinceClear();
    const std::vector<std::string> expected = {
        "sent 0 good", "received 0 0 ok good", "sent 14 good", "received 14 0 ok good", "sent 15 good",
        "received 15 0 ok good", // the connect
        "sent 1 good", "received 1 0 ok good", "sent 2 good", "received 2 0 ok good", // cycle 1
        "sent 1 good", "received 1 0 ok good", "sent 2 good", "received 2 0 ok good", // cycle 2
    };
    EXPECT_EQ(Summary(rows), expected);
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[0].cells[TraceRow::kFormat], "short");
    EXPECT_EQ(rows[0].cells[TraceRow::kMaster], "secondary");
    EXPECT_EQ(rows[0].cells[TraceRow::kAddress], "00") << "polling address 0";
    EXPECT_EQ(rows[6].cells[TraceRow::kFormat], "long");
    EXPECT_EQ(rows[6].cells[TraceRow::kAddress], "1a 7c 00 12 34");
    EXPECT_EQ(rows[6].cells[TraceRow::kCommand], "1 Read Primary Variable");
    EXPECT_EQ(rows[9].cells[TraceRow::kData], "41 00 00 00 41 c8 00 00") << "8 mA and 25 %";
    // Beside the hex, the data as the catalogue reads them.
    EXPECT_EQ(rows[9].cells[TraceRow::kDecoded], "current +8.0000e+00 mA, percent +2.5000e+01 %");
    EXPECT_EQ(rows[5].cells[TraceRow::kDecoded],
        "alarm direction 0, transfer function 0, range 0…100 kPa, damping 0.5 s, write protect 0, distributor 90, "
        "analog flags 0");
    EXPECT_EQ(Monitor().Table()->horizontalHeader()->visualIndex(TraceRow::kDecoded), TraceRow::kData + 1);

    // Times count from the connect that emptied the trace: its first request went out after
    // twice RT1 of the secondary master, its first byte one character later.
    EXPECT_NEAR(Time(rows[0]), 2 * ReplyReceiver::kRt1SecondaryMs + kCharMs, 0.051);
    const double turnaround = instrument->Timing().turnaroundMs;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(Time(rows[i]), Time(rows[i - 1]));
        const double silence = std::stod(rows[i].cells[TraceRow::kSilence]);
        if (rows[i].kind == TraceKind::Reception) {
            EXPECT_NEAR(silence, turnaround + kCharMs, 0.051) << "the instrument's turnaround";
        } else if (i != 6) {
            EXPECT_GE(silence, ReplyReceiver::kRt2Ms) << "RT2 after the reply";
        }
    }
    EXPECT_LE(Time(rows.back()), platform.clock.NowMs() - connectAt);

    // The rows came while the loop ran, not when it ended: at the second cycle's first request
    // the first cycle was already there.
    ASSERT_GE(shownDuringLoop.size(), 3u);
    EXPECT_GE(shownDuringLoop[2], 1 + 6 + 4);
    EXPECT_LT(shownDuringLoop[2], static_cast<int>(Rows().size()));
}

TEST_F(LineMonitorTest, SilentInstrumentShowsTimeOutRows)
{
    StartWindow();
    OpenAndClick(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);
    instrument->InjectFault(FaultKind::Silence);
    AutoRead(1); // the question is answered No: the loop ends

    const std::vector<TraceRow> rows = RowsSinceClear();
    ASSERT_GE(rows.size(), 6u);
    const std::vector<TraceRow> tail(rows.end() - 6, rows.end());
    EXPECT_EQ(Summary(tail),
        (std::vector<std::string> { "sent 1 good", "time-out", "sent 1 good", "time-out", "sent 1 good", "time-out" }));
    for (std::size_t i = 1; i < tail.size(); i += 2) {
        EXPECT_EQ(tail[i].cells[TraceRow::kDirection], "reply time-out");
        // The reply window: the 14 characters of the request and 305 ms, counted from the
        // write; the request's time is that of its first character.
        EXPECT_NEAR(Time(tail[i]) - Time(tail[i - 1]), 14 * 9.16666 + 305 - kCharMs, 1.0);
    }

    Monitor().DirectionFilter()->setCurrentIndex(
        Monitor().DirectionFilter()->findText(QStringLiteral("Reply time-outs")));
    EXPECT_EQ(ShownRows(), 1 + 3) << "the mark and the three time-outs";
}

TEST_F(LineMonitorTest, FrameWithABadCheckByteIsMarkedBad)
{
    StartWindow();
    OpenAndClick(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);
    instrument->InjectFault(FaultKind::BadCheckByte, 1);
    AutoRead(1);

    const std::vector<TraceRow> rows = RowsSinceClear();
    ASSERT_GE(rows.size(), 7u);
    const std::vector<TraceRow> tail(rows.end() - 7, rows.end());
    // The receiver drops the bad frame, so the attempt runs out and is repeated.
    EXPECT_EQ(Summary(tail),
        (std::vector<std::string> { "sent 1 good", "received 1 0 ok bad", "time-out", "sent 1 good",
            "received 1 0 ok good", "sent 2 good", "received 2 0 ok good" }));
    EXPECT_TRUE(tail[1].badCheck);
    EXPECT_FALSE(tail[4].badCheck);
    const QModelIndex bad = Monitor().Model().index(Monitor().Model().rowCount() - 6, TraceRow::kCheck);
    EXPECT_EQ(bad.data().toString(), QStringLiteral("bad"));
    EXPECT_TRUE(bad.data(Qt::ForegroundRole).isValid()) << "shown in colour";
}

TEST_F(LineMonitorTest, FiltersPauseCopyAndClear)
{
    ConnectAndAutoRead(2);
    const int all = static_cast<int>(Rows().size());

    QComboBox* commands = Monitor().CommandFilter();
    QStringList items;
    for (int i = 0; i < commands->count(); ++i)
        items << commands->itemText(i);
    EXPECT_EQ(items,
        (QStringList { QStringLiteral("All commands"), QStringLiteral("0 Read Unique Identifier"),
            QStringLiteral("1 Read Primary Variable"), QStringLiteral("2 Read Loop Current and Percent of Range"),
            QStringLiteral("14 Read Primary Variable Transducer Information"),
            QStringLiteral("15 Read Device Information") }));
    commands->setCurrentIndex(3);
    EXPECT_EQ(ShownRows(), 1 + 4) << "the mark, two requests and two replies";
    Monitor().DirectionFilter()->setCurrentIndex(1); // requests
    EXPECT_EQ(ShownRows(), 1 + 2);
    commands->setCurrentIndex(0);
    Monitor().DirectionFilter()->setCurrentIndex(0);
    EXPECT_EQ(ShownRows(), all);

    // Paused, the view stands still; resumed, what came meanwhile follows in order.
    Monitor().SetPaused(true);
    AutoRead(1);
    EXPECT_EQ(static_cast<int>(Rows().size()), all);
    EXPECT_TRUE(Monitor().StatusText().contains(QStringLiteral("4 new rows waiting")))
        << Monitor().StatusText().toStdString();
    Monitor().SetPaused(false);
    std::vector<TraceRow> rows = Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), all + 4);
    EXPECT_EQ(Summary({ rows.end() - 4, rows.end() }),
        (std::vector<std::string> { "sent 1 good", "received 1 0 ok good", "sent 2 good", "received 2 0 ok good" }));

    // Copy: the header and the selected rows, tab separated.
    QTableView* table = Monitor().Table();
    table->selectionModel()->select(
        Monitor().Filter().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(
        Monitor().Filter().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Monitor().CopySelection();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Time (ms)\tSilence (ms)\tDirection")));
    EXPECT_EQ(lines[1].split(u'\t').at(TraceRow::kCommand), QStringLiteral("0 Read Unique Identifier"));
    EXPECT_EQ(lines[2].split(u'\t').at(TraceRow::kDirection), QStringLiteral("frame received"));

    // Clear empties the view; later traffic shows, the old never comes back.
    Monitor().ClearView();
    EXPECT_EQ(Rows().size(), 0u);
    AutoRead(1);
    EXPECT_EQ(Summary(Rows()),
        (std::vector<std::string> { "sent 1 good", "received 1 0 ok good", "sent 2 good", "received 2 0 ok good" }));
}

TEST_F(LineMonitorTest, RowsAreBoundedByTheTraceCapacity)
{
    TraceModel model;
    std::vector<MonitorRow> rows(TraceModel::kCapacity - 1);
    model.Append(std::move(rows));
    std::vector<MonitorRow> more(5);
    for (std::size_t i = 0; i < more.size(); ++i)
        more[i].row.cells[TraceRow::kTime] = std::to_string(i);
    model.Append(std::move(more));
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), TraceModel::kCapacity);
    EXPECT_EQ(model.Cell(model.rowCount() - 1, TraceRow::kTime), QStringLiteral("4"));
    EXPECT_EQ(model.Cell(model.rowCount() - 5, TraceRow::kTime), QStringLiteral("0"));
}

TEST_F(LineMonitorTest, MenuBarAboveTheUnchangedPanelOpensTheMonitor)
{
    StartWindow();
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList menus;
    for (QAction* a : bar->actions())
        menus << a->text();
    EXPECT_EQ(menus,
        (QStringList {
            QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Tools"), QStringLiteral("Help") }));
    auto* open = window->findChild<QAction*>(QStringLiteral("ActionLineMonitor"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Line Monitor"));
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

    // The panel keeps its geometry, below the bar; the window grows by the bars.
    QWidget* panel = ui().Panel2;
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 1177, 553));
    EXPECT_EQ(panel->mapTo(window.get(), QPoint(0, 0)), QPoint(0, bar->height()));
    EXPECT_LE(bar->height() + panel->height(), window->height());
    EXPECT_GE(window->height(), THart6Com::kWindowHeight + bar->height());

    EXPECT_FALSE(Monitor().isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(Monitor().isVisible());
    EXPECT_FALSE(Monitor().isModal());
    EXPECT_EQ(Monitor().windowTitle(), QStringLiteral("Line Monitor"));

    const QString about = AboutText();
    EXPECT_TRUE(about.contains(QStringLiteral("Loopwise Tool 1.0.4")));
    EXPECT_TRUE(about.contains(QString::fromLatin1(qVersion())));
    EXPECT_TRUE(about.contains(QStringLiteral("Licence")));

    // The monitor closes with the main window.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Monitor().isVisible());
}

} // namespace
} // namespace lw::test
