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

namespace lw::test {
namespace {

TEST(MonitorEndToEndTest, SearchOpenIdentifyMonitorAndClose)
{
    HartSimProcess sim(HART_SIM_PATH, { "--pressure", "25" });
    ASSERT_TRUE(sim.WaitForLink());
    // The port search looks for simulator links in this process's runtime folder.
    ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);

    RealTimePlatform platform;
    THart6Com window(platform);
    window.show();
    Ui::THart6Com& ui = window.Form();
    auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };

    click(ui.BTN_FindCom);
    ASSERT_EQ(ui.COMBO_FindCom->count(), 1);
    EXPECT_EQ(ui.COMBO_FindCom->currentText().toStdString(), sim.LinkPath());
    click(ui.BTN_OpenCom);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm"));

    click(ui.BTN_SearchAddr);
    ASSERT_TRUE(window.State().Connected);
    EXPECT_EQ(ui.EDT_ShortAddr->text(), QStringLiteral("0"));
    EXPECT_EQ(ui.EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui.EDT_DeviceType->text(), QStringLiteral("Alder1"));
    EXPECT_EQ(ui.EDT_SerialNum->text(), QStringLiteral("4660")); // 0x001234
    EXPECT_TRUE(ui.BTN_AutoRead->isEnabled());

    // "Stop Read" pressed while the second cycle's command 1 is on the line.
    int cycles = 0;
    RequestWatch watch(window, [&](const RequestWatch::Request& r) {
        if (r.command == 1 && ++cycles == 2)
            QTimer::singleShot(0, &window, [&] { click(ui.BTN_StopAutoRead); });
    });
    click(ui.BTN_AutoRead);

    EXPECT_EQ(watch.Commands(), (std::vector<int> { 1, 2, 1, 2 }));
    EXPECT_EQ(ui.EDT_PrimaryVarible->text(), QStringLiteral("+2.5000e+01"));
    EXPECT_EQ(ui.EDT_PVUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui.EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_EQ(ui.EDT_RangePercent->text(), QStringLiteral("+25.000"));
    EXPECT_FALSE(ui.BTN_StopAutoRead->isEnabled());
    EXPECT_TRUE(ui.BTN_AutoRead->isEnabled());
    EXPECT_TRUE(window.State().Connected);

    click(ui.BTN_OpenCom);
    EXPECT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
