// The whole road in real time: port search, open, address search, two monitoring cycles,
// stop and close, with the termios port against hart-sim on a pseudo-terminal.
#include "RequestWatch.h"
#include "SimWindowTest.h"

#include "CommandContext.h"
#include "MonitorModule.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

using EndToEnd = SimWindowTest;

TEST_F(EndToEnd, SearchOpenIdentifyMonitorAndClose)
{
    FindAndConnect();
    EXPECT_EQ(ui().EDT_ShortAddr->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui().EDT_DeviceType->text(), QStringLiteral("Alder1"));
    EXPECT_EQ(ui().EDT_SerialNum->text(), QStringLiteral("4660")); // 0x001234
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());

    // "Stop Read" pressed while the second cycle's command 1 is on the line.
    const std::vector<int> commands = AutoReadCycles(2);

    EXPECT_EQ(WithoutRepeats(commands), (std::vector<int> { 1, 2, 1, 2 }));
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

// The simulator killed while Auto Read runs and started again under the same link, as a modem
// pulled out and plugged in again: "Yes" to the reconnect question opens the port again by its
// name, and the loop goes on with the new simulator.
TEST_F(EndToEnd, SimulatorRestartedDuringAutoReadIsFoundAgainAfterYes)
{
    FindAndConnect();
    platform.reconnectAnswer = true;
    int requests = 0;
    bool restarted = false;
    RequestWatch watch(*window, [&](const RequestWatch::Request&) {
        ++requests;
        if (requests == 3) {
            sim.Kill();
            restarted = sim.Restart();
        }
        if (requests == 12)
            QTimer::singleShot(0, window.get(), [this] { Click(ui().BTN_StopAutoRead); });
    });
    Click(ui().BTN_AutoRead);

    EXPECT_TRUE(restarted);
    EXPECT_GE(requests, 12);
    EXPECT_EQ(platform.dialogs, (std::vector<QString> { kReconnectText }));
    EXPECT_TRUE(Messages().contains(QString::fromStdString("Port " + sim.LinkPath() + " opened again")));
    EXPECT_TRUE(window->State().Connected);
    EXPECT_NE(window->Port(), nullptr);
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+2.5000e+01"));
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
    Click(ui().BTN_OpenCom);
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
