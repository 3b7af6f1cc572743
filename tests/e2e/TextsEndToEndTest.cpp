// The instrument's texts in real time: tag, descriptor, date and message written through the
// termios port to hart-sim on a pseudo-terminal, the port closed and opened again, the
// instrument found again, and the texts read back as they were written.
#include "SimWindowTest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lw::test {
namespace {

using TextsEndToEnd = SimWindowTest;

TEST_F(TextsEndToEnd, TextsWrittenSurviveAReconnect)
{
    FindAndConnect();
    ui().EDT_Tag->setText(QStringLiteral("fic-201"));
    ui().EDT_Descriptor->setText(QStringLiteral("Line 4 inlet"));
    ui().EDT_Date->setText(QStringLiteral("2023-10-30"));
    ui().EDT_Message->setText(QStringLiteral("Checked after turnaround"));
    ui().Memo1->clear();
    Click(ui().BTN_SetTAG);
    Click(ui().BTN_SetMsg);
    EXPECT_EQ(Messages(), (QStringList { "Set tag and so on ok!", "Set message ok!" }));
    EXPECT_FALSE(ui().BTN_SetTAG->isEnabled());
    EXPECT_FALSE(ui().BTN_SetMsg->isEnabled());

    // Close the port, then start over from the port search.
    Click(ui().BTN_OpenCom);
    ASSERT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    ASSERT_EQ(window->Port(), nullptr);
    for (QLineEdit* edit : { ui().EDT_Tag, ui().EDT_Descriptor, ui().EDT_Date, ui().EDT_Message })
        edit->clear();
    FindAndConnect();

    ui().Memo1->clear();
    Click(ui().BTN_ReadTAG);
    Click(ui().BTN_ReadMsg);
    EXPECT_EQ(Messages(), (QStringList { "Read tag ok!", "Read message ok!" }));
    EXPECT_EQ(ui().EDT_Tag->text(), QStringLiteral("FIC-201"));
    EXPECT_EQ(ui().EDT_Descriptor->text(), QStringLiteral("LINE 4 INLET"));
    EXPECT_EQ(ui().EDT_Date->text(), QStringLiteral("2023-10-30"));
    EXPECT_EQ(ui().EDT_Message->text(), QStringLiteral("CHECKED AFTER TURNAROUND"));
    EXPECT_FALSE(ui().BTN_SetTAG->isEnabled());
    EXPECT_FALSE(ui().BTN_SetMsg->isEnabled());
    EXPECT_TRUE(platform.dialogs.empty());

    Click(ui().BTN_OpenCom);
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
