// "Module1-Comm Setting": port search, open and close, and the common failure path.
#include "CommModule.h"
#include "CommandContext.h"
#include "PosixSerialPort.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace lw {
namespace {

using PortEvent = test::TestPlatform::PortEvent;

// Each test gets a fresh platform and a window built on it; members initialise in order, so the
// platform exists before the window and the window before ui, which refers into its form.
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
    // Skips the search: types the name and enables Open Comm by hand, which otherwise a search or
    // an offered port does.
    void OpenTyped(const QString& name)
    {
        ui.COMBO_FindCom->setEditText(name);
        ui.BTN_OpenCom->setEnabled(true);
        Click(ui.BTN_OpenCom);
    }
};

TEST_F(CommModuleTest, SearchWithoutPortsLeavesOnlyTheSearchButton)
{
    // Neither candidate is openable, so both are probed and none is listed.
    platform.candidates = { "/dev/ttyS0", "/dev/ttyUSB0" };
    // A stale entry and an enabled module button show that the search clears the list and locks
    // the modules.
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
    // portEvents records only real opens and closes, so probing leaves it empty.
    EXPECT_TRUE(platform.portEvents.empty()) << "a probe is not an open";
}

TEST_F(CommModuleTest, SearchListsOpenablePortsInOrderAndShowsTheFirst)
{
    platform.candidates = { "/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB0", "/dev/ttyUSB12", "/tmp/sim/ttySIM0" };
    // The listed order follows the candidates, not this set; non-openable paths, the simulator's
    // included, are left out.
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

    // Disabled by hand to show that closing enables the port list again.
    ui.COMBO_FindCom->setEnabled(false);
    Click(ui.BTN_OpenCom);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    EXPECT_FALSE(ui.BTN_SearchAddr->isEnabled());
    EXPECT_TRUE(ui.COMBO_FindCom->isEnabled());
    // One Open event, then this Close.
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
    // A failed open leaves the module buttons as they were.
    EXPECT_TRUE(ui.BTN_SetDamp->isEnabled());
    EXPECT_EQ(window.Port(), nullptr) << "port released";
}

// The "Tips" box keeps its text and shows the reason under it; the log and stderr say why too,
// in the backend's words: busy and missing with the termios backend on a pseudo-terminal, no permission
// through a port that reports it (the tests run as root, who passes every permission).
TEST_F(CommModuleTest, FailedOpenLogsWhyBesideTheUnchangedBox)
{
    // A pseudo-terminal held open by another port object, so the termios backend finds it busy.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);
    PosixSerialPort holder;
    ASSERT_TRUE(holder.Open(pty));

    const std::string dialout
        = "permission denied: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again";
    // With termios set the factory makes a PosixSerialPort whose own error words are expected;
    // without it the platform's port fails with openError.
    const struct {
        std::string name;
        bool termios;
        std::string line;
    } cases[] = {
        { pty, true, "Cannot open " + pty + ": busy: held by another program" },
        { "/dev/ttyUSB9", true, "Cannot open /dev/ttyUSB9: no such device" },
        { "/dev/ttyUSB0", false, "Cannot open /dev/ttyUSB0: " + dialout },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.dialogs.clear();
        ui.Memo1->clear();
        if (c.termios)
            platform.portFactory = [] { return std::make_unique<PosixSerialPort>(); };
        else
            platform.portFactory = nullptr;
        platform.portOpenFails = true;
        // openError is set in every case, yet only the factory-less port's expected line shows it.
        platform.openError = dialout;

        testing::internal::CaptureStderr();
        OpenTyped(QString::fromStdString(c.name));
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(platform.dialogs,
            std::vector<QString>(
                { QStringLiteral("Tips|Comm port open failed, please confirm the serial port again!") }));
        // The same reason goes to the platform, the log and stderr, the last with the program's
        // name in front.
        EXPECT_EQ(platform.openFailureReasons.back().toStdString(), c.line);
        EXPECT_EQ(ui.Memo1->toPlainText().toStdString(), c.line);
        EXPECT_EQ(err, "loopwise-tool: " + c.line + "\n");
        EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
        EXPECT_FALSE(ui.BTN_Connect->isEnabled());
        EXPECT_EQ(window.Port(), nullptr);
    }
    ::close(master);
}

TEST_F(CommModuleTest, SearchLogsBusyPortsAndDescribesTheListedOnes)
{
    // A two-line description; the tool tip keeps it whole.
    const std::string description = "FTDI FT232R USB UART (USB 0403:6001)\nserial number A50285BI, driver ftdi_sio";
    platform.candidates = { "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS3", "/dev/ttyS4" };
    platform.details["/dev/ttyUSB1"] = { "/dev/ttyUSB1", description, {} };
    // ttyUSB0 is busy and logged; ttyS3 is neither busy nor openable, so it appears nowhere.
    platform.busy = { "/dev/ttyUSB0" };
    platform.openable = { "/dev/ttyUSB1", "/dev/ttyS4" };

    Click(ui.BTN_FindCom);

    EXPECT_EQ(Listed(), QStringList({ "/dev/ttyUSB1", "/dev/ttyS4" })) << "the list holds the ports that open";
    EXPECT_EQ(ui.COMBO_FindCom->currentIndex(), 0);
    EXPECT_EQ(ui.Memo1->toPlainText(), u"/dev/ttyUSB0 left out: busy: held by another program")
        << "a port that is absent or refused for other reasons stays unmentioned";
    EXPECT_EQ(ui.COMBO_FindCom->itemData(0, Qt::ToolTipRole).toString().toStdString(), description);
    EXPECT_EQ(ui.COMBO_FindCom->toolTip().toStdString(), description);
    // The tool tip follows the current entry; ttyS4 has no details, so it has none.
    ui.COMBO_FindCom->setCurrentIndex(1);
    EXPECT_EQ(ui.COMBO_FindCom->toolTip(), QString());
}

// A port given at start is tried first by every search, under its own name, so it stays
// chosen while it is there; its device is not tried again under its kernel name.
TEST_F(CommModuleTest, PortGivenAtStartStaysChosenAcrossANewSearch)
{
    // ttyUSB1's details name this by-id path as its alias, so ttyUSB1 is skipped as the same
    // device.
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    window.OfferPort(QString::fromStdString(byId));
    platform.candidates = { "/dev/ttyUSB0", "/dev/ttyUSB1" };
    platform.details["/dev/ttyUSB1"] = { "/dev/ttyUSB1", "FTDI FT232R USB UART", { byId } };
    platform.openable = { "/dev/ttyUSB0", "/dev/ttyUSB1", byId };

    Click(ui.BTN_FindCom);
    // The offered name is probed first, then the candidates minus the aliased one.
    EXPECT_EQ(platform.probed, std::vector<std::string>({ byId, "/dev/ttyUSB0" }));
    EXPECT_EQ(Listed(), QStringList({ QString::fromStdString(byId), "/dev/ttyUSB0" }));
    EXPECT_EQ(ui.COMBO_FindCom->currentText().toStdString(), byId);
    EXPECT_EQ(ui.COMBO_FindCom->toolTip(), u"FTDI FT232R USB UART");

    // Held by this program, it is not probed under either name.
    Click(ui.BTN_OpenCom);
    ASSERT_EQ(ui.BTN_OpenCom->text(), u"Close Comm");
    platform.probed.clear();
    Click(ui.BTN_FindCom);
    // Held open, the device is probed under neither name; only ttyUSB0 is.
    EXPECT_EQ(platform.probed, std::vector<std::string>({ "/dev/ttyUSB0" }));
    ASSERT_NE(window.Port(), nullptr);
    EXPECT_TRUE(window.Port()->IsOpen());

    // Gone (unplugged), the search falls back to the order found.
    ui.COMBO_FindCom->setEnabled(true);
    ui.BTN_OpenCom->setEnabled(true);
    Click(ui.BTN_OpenCom);
    // Removing both names stands for the device being unplugged; ttyUSB0 still opens.
    platform.openable.erase(byId);
    platform.openable.erase("/dev/ttyUSB1");
    Click(ui.BTN_FindCom);
    EXPECT_EQ(Listed(), QStringList({ "/dev/ttyUSB0" }));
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
    // The held port would open too, so only the skip keeps it out of the probes and the list.
    platform.openable = { "/dev/ttyUSB0", "/dev/ttyUSB1" }; // a lenient exclusive lock (root)

    Click(ui.BTN_FindCom);

    EXPECT_EQ(Listed(), QStringList({ "/dev/ttyUSB1" }));
    EXPECT_EQ(platform.probed, std::vector<std::string>({ "/dev/ttyUSB1" }));
    // The search keeps the same open port object; it neither reopens nor replaces it.
    EXPECT_EQ(window.Port(), open);
    EXPECT_TRUE(open->IsOpen());
}

TEST_F(CommModuleTest, CommFailureClosesWithRtsDownAndLeavesOnlySearch)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    // Modules enabled so the failure has something to lock.
    window.Context().EnableModules();
    // RTS raised so the Close event can show it was lowered first.
    platform.lastPort->SetRts(true);

    window.Context().HandleCommFailure();

    ASSERT_EQ(platform.portEvents.size(), 2u);
    EXPECT_EQ(platform.portEvents[1].kind, PortEvent::Close);
    EXPECT_FALSE(platform.portEvents[1].rts) << "RTS dropped before closing";
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    // Unlike a manual close, a failure also disables Open Comm and the port list.
    EXPECT_FALSE(ui.BTN_OpenCom->isEnabled());
    EXPECT_FALSE(ui.COMBO_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_Connect->isEnabled());
    EXPECT_FALSE(ui.BTN_ReadDamp->isEnabled());
    EXPECT_TRUE(ui.BTN_FindCom->isEnabled());
}

// "Close Comm" leaves the module buttons as they were: a Read clicked then sends nothing, says
// why, asks nothing, and leaves "Open Comm" ready for the port chosen.
TEST_F(CommModuleTest, AReadWithNoPortOpenSaysWhyAndLeavesOpenCommAsItWas)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    window.Context().EnableModules();
    // Closing by hand leaves the module buttons enabled, which the assertion below relies on.
    Click(ui.BTN_OpenCom);
    ASSERT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    ASSERT_TRUE(ui.BTN_ReadDamp->isEnabled());
    ui.Memo1->clear();
    // Event count kept to show the read touches no port.
    const std::size_t events = platform.portEvents.size();

    Click(ui.BTN_ReadDamp);

    EXPECT_TRUE(ui.Memo1->toPlainText().endsWith(
        QStringLiteral("No port open: nothing was sent. Press \"Open Comm\", then \"Loopwise\" or \"Search Addr.\"")))
        << ui.Memo1->toPlainText().toStdString();
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Open Comm");
    EXPECT_TRUE(ui.BTN_OpenCom->isEnabled());
    EXPECT_TRUE(ui.COMBO_FindCom->isEnabled());
    EXPECT_FALSE(ui.BTN_ReadDamp->isEnabled()) << "modules wait for a connection";
    EXPECT_EQ(platform.portEvents.size(), events) << "no port touched";
    EXPECT_TRUE(platform.dialogs.empty());

    // Open Comm reopens the name still in the list.
    Click(ui.BTN_OpenCom);
    EXPECT_EQ(ui.BTN_OpenCom->text(), u"Close Comm");
}

TEST_F(CommModuleTest, ClearEmptiesTheLogWithThePortOpen)
{
    OpenTyped(QStringLiteral("/dev/ttyUSB0"));
    window.Log(std::string("a line"));
    // Clear empties the log without touching the open port.
    Click(ui.ClearBtn);
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
    EXPECT_NE(window.Port(), nullptr);
}

} // namespace
} // namespace lw
