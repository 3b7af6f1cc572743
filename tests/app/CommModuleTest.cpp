// "Module1-Comm Setting": port search, open and close, and the common failure path.
#include "CommModule.h"
#include "CommandContext.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lw {
namespace {

using PortEvent = test::TestPlatform::PortEvent;

class CommModuleTest : public ::testing::Test {
protected:
    test::TestPlatform platform;
    THart6Com window { platform };
    Ui::THart6Com& ui = window.Form();

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QStringList Listed() const
    {
        QStringList names;
        for (int i = 0; i < ui.COMBO_FindCom->count(); ++i)
            names << ui.COMBO_FindCom->itemText(i);
        return names;
    }
    void OpenTyped(const QString& name)
    {
        ui.COMBO_FindCom->setEditText(name);
        ui.BTN_OpenCom->setEnabled(true);
        Click(ui.BTN_OpenCom);
    }
};

TEST_F(CommModuleTest, SearchWithoutPortsLeavesOnlyTheSearchButton)
{
    platform.candidates = { "/dev/ttyS0", "/dev/ttyUSB0" };
    ui.COMBO_FindCom->addItem(QStringLiteral("stale"));
    ui.BTN_SetDamp->setEnabled(true);

    Click(ui.BTN_FindCom);

    EXPECT_EQ(platform.probed, platform.candidates);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_TRUE(ui.COMBO_FindCom->currentText().isEmpty());
    EXPECT_FALSE(ui.COMBO_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_OpenCom->isEnabled());
    EXPECT_TRUE(ui.BTN_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_SetDamp->isEnabled()) << "modules locked";
    EXPECT_TRUE(platform.portEvents.empty()) << "a probe is not an open";
}

TEST_F(CommModuleTest, SearchListsOpenablePortsInOrderAndShowsTheFirst)
{
    platform.candidates = { "/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB0", "/dev/ttyUSB12", "/tmp/sim/ttySIM0" };
    platform.openable = { "/dev/ttyUSB12", "/dev/ttyS3" };

    Click(ui.BTN_FindCom);

    EXPECT_EQ(Listed(), QStringList({ "/dev/ttyS3", "/dev/ttyUSB12" }));
    EXPECT_EQ(ui.COMBO_FindCom->currentText(), u"/dev/ttyS3");
    EXPECT_EQ(ui.COMBO_FindCom->currentIndex(), 0);
    EXPECT_TRUE(ui.COMBO_FindCom->isEnabled());
    EXPECT_TRUE(ui.BTN_OpenCom->isEnabled());
    EXPECT_TRUE(ui.BTN_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
}

TEST_F(CommModuleTest, OpenThenCloseTogglesCaptionAndOnlineButtons)
{
    platform.candidates = { "/dev/ttyUSB0" };
    platform.openable = { "/dev/ttyUSB0" };
    Click(ui.BTN_FindCom);

    Click(ui.BTN_OpenCom);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Close Comm");
    EXPECT_TRUE(ui.BTN_Connect->isEnabled());
    EXPECT_TRUE(ui.BTN_SearchAddr->isEnabled());
    ASSERT_NE(window.Port(), nullptr);
    EXPECT_TRUE(window.Port()->IsOpen());
    EXPECT_EQ(platform.lastPort->OpenedName(), "/dev/ttyUSB0");
    EXPECT_TRUE(platform.dialogs.empty());

    ui.COMBO_FindCom->setEnabled(false);
    Click(ui.BTN_OpenCom);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    EXPECT_FALSE(ui.BTN_SearchAddr->isEnabled());
    EXPECT_TRUE(ui.COMBO_FindCom->isEnabled());
    ASSERT_EQ(platform.portEvents.size(), 2u);
    EXPECT_EQ(platform.portEvents[1].kind, PortEvent::Close);
}

TEST_F(CommModuleTest, FailedOpenShowsTipsAndChangesNothingElse)
{
    platform.portOpenFails = true;
    ui.BTN_SetDamp->setEnabled(true);
    OpenTyped(QStringLiteral("/dev/ttyUSB7"));

    EXPECT_EQ(platform.dialogs,
        std::vector<QString>({ QStringLiteral("Tips|Comm port open failed, please confirm the serial port again!") }));
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    EXPECT_TRUE(ui.BTN_OpenCom->isEnabled());
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    EXPECT_FALSE(ui.BTN_SearchAddr->isEnabled());
    EXPECT_TRUE(ui.BTN_SetDamp->isEnabled());
    EXPECT_EQ(window.Port(), nullptr) << "port released";
}

TEST_F(CommModuleTest, TypedNameIsOpenedExactlyAsTyped)
{
    const QString name = QStringLiteral("/dev/serial/by-id/usb-Some_Long_Adapter_Name-if00-port0");
    OpenTyped(name);
    ASSERT_FALSE(platform.portEvents.empty());
    EXPECT_EQ(platform.portEvents[0].name, name.toStdString());
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Close Comm");
}

TEST_F(CommModuleTest, SearchSkipsThePortThisProgramHoldsOpen)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    SerialPort* open = window.Port();
    platform.candidates = { "/dev/ttyUSB0", "/dev/ttyUSB1" };
    platform.openable = { "/dev/ttyUSB0", "/dev/ttyUSB1" }; // a lenient exclusive lock (root)

    Click(ui.BTN_FindCom);

    EXPECT_EQ(Listed(), QStringList({ "/dev/ttyUSB1" }));
    EXPECT_EQ(platform.probed, std::vector<std::string>({ "/dev/ttyUSB1" }));
    EXPECT_EQ(window.Port(), open);
    EXPECT_TRUE(open->IsOpen());
}

TEST_F(CommModuleTest, CommFailureClosesWithRtsDownAndLeavesOnlySearch)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    window.Context().EnableModules();
    platform.lastPort->SetRts(true);

    window.Context().HandleCommFailure();

    ASSERT_EQ(platform.portEvents.size(), 2u);
    EXPECT_EQ(platform.portEvents[1].kind, PortEvent::Close);
    EXPECT_FALSE(platform.portEvents[1].rts) << "RTS dropped before closing";
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    EXPECT_FALSE(ui.BTN_OpenCom->isEnabled());
    EXPECT_FALSE(ui.COMBO_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    EXPECT_FALSE(ui.BTN_ReadDamp->isEnabled());
    EXPECT_TRUE(ui.BTN_FindCom->isEnabled());
}

TEST_F(CommModuleTest, ClearEmptiesTheLogWithThePortOpen)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    window.Log(std::string("a line"));
    Click(ui.ClearBtn);
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
    EXPECT_NE(window.Port(), nullptr);
}

} // namespace
} // namespace lw
