// Burst mode in real time: enter it, monitor while the simulator's burst frames share the
// line, leave it; then write and read back the alarm and saturation currents. The real window
// and the termios port against hart-sim on a pseudo-terminal.
#include "SimWindowTest.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

class BurstEndToEnd : public SimWindowTest {
protected:
    void ExpectBurstControls(bool on)
    {
        EXPECT_EQ(ui().BurstStatus->isChecked(), on);
        EXPECT_EQ(ui().BTN_ExitBurst->isEnabled(), on);
        EXPECT_EQ(ui().BTN_EnterBurst->isEnabled(), !on);
    }

    // Burst frames (delimiter 0x81 after the preambles) in the receptions traced so far.
    int BurstFramesTraced() const
    {
        int frames = 0;
        for (const TraceEntry& entry : window->GetLink().Trace().Entries())
            for (std::size_t i = 1; i < entry.bytes.size(); ++i)
                if (entry.bytes[i] == 0x81 && entry.bytes[i - 1] == 0xFF)
                    ++frames;
        return frames;
    }
};

TEST_F(BurstEndToEnd, MonitorInBurstModeThenWriteAndReadTheCurrents)
{
    FindAndConnect();
    ExpectBurstControls(false);

    EXPECT_EQ(Messages([&] { Click(ui().BTN_EnterBurst); }), QStringList { "Enter burst mode!" });
    ExpectBurstControls(true);

    // Two "Auto Read" cycles among the burst frames; "Stop Read" during the second.
    window->GetLink().ClearFrameTrace();
    const std::vector<int> commands = AutoReadCycles(2);
    EXPECT_EQ(WithoutRepeats(commands), (std::vector<int> { 1, 2, 1, 2 }));
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+2.5000e+01"));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_GE(BurstFramesTraced(), 2);
    ExpectBurstControls(true);
    EXPECT_TRUE(window->State().Connected);

    EXPECT_EQ(Messages([&] { Click(ui().BTN_ExitBurst); }), QStringList { "Exit burst mode!" });
    ExpectBurstControls(false);

    // The alarm-current row is hidden at this width: its buttons run as a click would.
    ui().EDT_LowAlarmCurrent->setText(QStringLiteral("3.7"));
    ui().EDT_HighAlarmCurrent->setText(QStringLiteral("21.5"));
    EXPECT_EQ(Messages([&] { emit ui().BTN_WriteAlarmCurrrent->clicked(); }), QStringList { "Set alarm current ok!" });
    ui().EDT_LowAlarmCurrent->clear();
    ui().EDT_HighAlarmCurrent->clear();
    EXPECT_EQ(
        Messages([&] { emit ui().BTN_ReadAlarmCurrrent->clicked(); }), QStringList { "Read alarm current success!" });
    EXPECT_EQ(ui().EDT_LowAlarmCurrent->text(), QStringLiteral("3.700"));
    EXPECT_EQ(ui().EDT_HighAlarmCurrent->text(), QStringLiteral("21.500"));

    ui().EDT_LowSaCurrent->setText(QStringLiteral("3.9"));
    ui().EDT_HighSaCurrent->setText(QStringLiteral("20.8"));
    EXPECT_EQ(Messages([&] { Click(ui().BTN_WriteSaCurrent); }), QStringList { "饱和电流写入成功!!" });
    ui().EDT_LowSaCurrent->clear();
    ui().EDT_HighSaCurrent->clear();
    EXPECT_EQ(Messages([&] { Click(ui().BTN_ReadSaCurrent); }), QStringList { "Read saturation Current/PV ok!" });
    EXPECT_EQ(ui().EDT_LowSaCurrent->text(), QStringLiteral("3.900"));
    EXPECT_EQ(ui().EDT_HighSaCurrent->text(), QStringLiteral("20.800"));
    EXPECT_TRUE(ui().EDT_PressLowAlert->text().endsWith(QStringLiteral("kPa")));
    EXPECT_FALSE(ui().BTN_WriteSaCurrent->isEnabled());

    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_TRUE(window->State().Connected);
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
