// Range and loop test in real time: the real window and the termios port against hart-sim on
// a pseudo-terminal. Outcomes and final values are asserted, never the exact frames: a retry
// on a slow line is no failure.
#include "SimWindowTest.h"

#include "CommandContext.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lw::test {
namespace {

using RangeLoopEndToEnd = SimWindowTest;

TEST_F(RangeLoopEndToEnd, SetAndReadRangeThenLoopTestAtFourMilliamperes)
{
    FindAndConnect();
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("kPa"));

    // A new range, written and read back.
    ui().EDT_RangeUpperLimit->setText(QStringLiteral("250"));
    ui().EDT_RangeLowerLimit->setText(QStringLiteral("-50"));
    Click(ui().BTN_SetRange);
    ui().EDT_RangeUpperLimit->clear();
    ui().EDT_RangeLowerLimit->clear();
    Click(ui().BTN_ReadRange);
    EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+2.5000e+02"));
    EXPECT_EQ(ui().EDT_RangeLowerLimit->text(), QStringLiteral("-5.0000e+01"));
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("kPa"));

    // The output fixed at 4 mA: the loop current shows it and only "4mA Trim" is usable,
    // before and after the monitoring loop locked and unlocked the modules.
    ui().EDT_DataCurrent2->setText(QStringLiteral("4"));
    Click(ui().BTN_FixCurrent);
    EXPECT_TRUE(ui().BTN_DACZero->isEnabled());
    EXPECT_FALSE(ui().BTN_DACGain->isEnabled());
    EXPECT_EQ(WithoutRepeats(AutoReadCycles(1)), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+4.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+25.000")); // 25 kPa of -50..250
    EXPECT_TRUE(ui().BTN_DACZero->isEnabled());
    EXPECT_FALSE(ui().BTN_DACGain->isEnabled());

    // Back to normal: the current follows the pressure again.
    Click(ui().BTN_ExitFixCurrent);
    EXPECT_EQ(WithoutRepeats(AutoReadCycles(1)), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000"));

    // Every command was accepted: no outcome or refusal line, no dialog.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'/').toStdString();
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_TRUE(window->State().Connected);
    Click(ui().BTN_OpenCom);
    EXPECT_EQ(window->Port(), nullptr);
    EXPECT_EQ(sim.Terminate(), 0);
}

// The output fixed at 12 mA and "Exit" answered Yes: the next start finds the loop current
// following the process (25 kPa of 0..100 kPa: 8 mA), not left fixed.
TEST_F(RangeLoopEndToEnd, ExitReturnsAFixedOutputToTheProcess)
{
    FindAndConnect();
    ui().EDT_DataCurrent2->setText(QStringLiteral("12"));
    Click(ui().BTN_FixCurrent);
    EXPECT_EQ(WithoutRepeats(AutoReadCycles(1)), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+12.000"));

    platform.returnToProcessAnswer = true;
    ui().Memo1->clear();
    Click(ui().QuitBtn);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(platform.dialogs, std::vector<QString> { ReturnToProcessText(12.0f) });
    EXPECT_EQ(Messages(), QStringList { "The loop current follows the process again." });

    // A new start of the tool.
    window = std::make_unique<THart6Com>(platform);
    window->show();
    FindAndConnect();
    EXPECT_EQ(WithoutRepeats(AutoReadCycles(1)), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+25.000"));
    EXPECT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
