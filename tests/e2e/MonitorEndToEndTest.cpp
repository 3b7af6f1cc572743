// The whole road in real time: port search, open, address search, two monitoring cycles,
// stop and close, with the termios port against hart-sim on a pseudo-terminal.
#include "HartSimProcess.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"

#include "CommandContext.h"
#include "MonitorModule.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

// The window on hart-sim in real time: the port search finds the simulator's link.
class EndToEnd : public ::testing::Test {
protected:
    explicit EndToEnd(std::vector<std::string> simArgs = { "--pressure", "25" })
        : sim(HART_SIM_PATH, simArgs)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(sim.WaitForLink());
        // The port search looks for simulator links in this process's runtime folder.
        ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);
        window = std::make_unique<THart6Com>(platform);
        window->show();
    }
    void TearDown() override
    {
        // Retries are no failure on a slow line; the counters say how many there were.
        if (window) {
            const auto& stats = window->GetLink().TransactionStats();
            RecordProperty("attempts", static_cast<int>(stats.attempts));
            RecordProperty("failed_attempts", static_cast<int>(stats.failedAttempts));
        }
    }
    Ui::THart6Com& ui() { return window->Form(); }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Search Comm, Open Comm, Search Addr.
    void FindAndConnect()
    {
        Click(ui().BTN_FindCom);
        ASSERT_EQ(ui().COMBO_FindCom->count(), 1);
        EXPECT_EQ(ui().COMBO_FindCom->currentText().toStdString(), sim.LinkPath());
        Click(ui().BTN_OpenCom);
        ASSERT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Close Comm"));
        Click(ui().BTN_SearchAddr);
        ASSERT_TRUE(window->State().Connected);
    }

    HartSimProcess sim;
    RealTimePlatform platform;
    std::unique_ptr<THart6Com> window;
};

// Cycles counted by their first command; a retried request repeats a command in a row.
std::vector<int> WithoutRepeats(const std::vector<int>& commands)
{
    std::vector<int> out;
    for (int c : commands)
        if (out.empty() || out.back() != c)
            out.push_back(c);
    return out;
}

TEST_F(EndToEnd, SearchOpenIdentifyMonitorAndClose)
{
    FindAndConnect();
    EXPECT_EQ(ui().EDT_ShortAddr->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui().EDT_DeviceType->text(), QStringLiteral("Alder1"));
    EXPECT_EQ(ui().EDT_SerialNum->text(), QStringLiteral("4660")); // 0x001234
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());

    // "Stop Read" pressed while the second cycle's command 1 is on the line.
    int cycles = 0;
    int last = -1;
    RequestWatch watch(*window, [&](const RequestWatch::Request& r) {
        if (r.command == 1 && last != 1 && ++cycles == 2)
            QTimer::singleShot(0, window.get(), [&] { Click(ui().BTN_StopAutoRead); });
        last = r.command;
    });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(WithoutRepeats(watch.Commands()), (std::vector<int> { 1, 2, 1, 2 }));
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+2.5000e+01"));
    EXPECT_EQ(ui().EDT_PVUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+25.000"));
    EXPECT_FALSE(ui().BTN_StopAutoRead->isEnabled());
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
    EXPECT_TRUE(window->State().Connected);

    Click(ui().BTN_OpenCom);
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_EQ(window->Port(), nullptr);
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_EQ(sim.Terminate(), 0);
}

// The simulator killed while Auto Read waits for a reply, as a modem pulled out: the attempts
// fail, the reconnect question comes once, "No" closes the port and locks the modules.
TEST_F(EndToEnd, SimulatorKilledDuringAutoReadAsksOnceAndLocks)
{
    FindAndConnect();
    int requests = 0;
    RequestWatch watch(*window, [&](const RequestWatch::Request&) {
        if (++requests == 3)
            sim.Kill();
    });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(platform.dialogs, (std::vector<QString> { kReconnectText }));
    EXPECT_FALSE(window->State().Connected);
    EXPECT_EQ(window->Port(), nullptr);
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_FALSE(ui().BTN_OpenCom->isEnabled());
    EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
    EXPECT_FALSE(ui().BTN_StopAutoRead->isEnabled());
    EXPECT_TRUE(ui().BTN_FindCom->isEnabled());
    EXPECT_GE(window->GetLink().TransactionStats().failedCycles, 1u);
}

} // namespace
} // namespace lw::test
