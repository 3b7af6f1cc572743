// Bringing the instrument on line: probes by polling address, identity, window width, the
// sensor-limit and range reads, and what the modules look like afterwards.
#include "DiscoveryModule.h"
#include "InstrumentWindow.h"
#include "ModuleLocking.h"

#include <QPushButton>

namespace lw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture that adds three queries over the InstrumentWindowTest window and simulated instrument:
// which module controls are enabled, a hook that silences one command, and the requests sent with
// one command.
class DiscoveryTest : public InstrumentWindowTest {
protected:
    // The module controls that are enabled now.
    QStringList EnabledModuleControls() const
    {
        QStringList out;
        // Only the names in ModuleLocking::LockedNames are checked, in that list's order, so the
        // result can be compared directly with a QStringList literal in the same order.
        for (const char* name : ModuleLocking::LockedNames())
            if (window->Control(QString::fromLatin1(name))->isEnabled())
                out << QString::fromLatin1(name);
        return out;
    }

    // The instrument stays silent to every request for `command` (each retry included).
    void SilenceCommand(int command)
    {
        // This replaces any earlier trace hook. Every incoming request whose trace text holds "
        // cmd N " gets one Silence fault, so each retry is silenced too. The spaces around the
        // number keep command 1 from matching the traces of commands 14 or 15.
        instrument->Line().onTrace = [this, command](const TransmitterLine::TraceEvent& event) {
            if (!event.outgoing && event.text.find(" cmd " + std::to_string(command) + " ") != std::string::npos)
                instrument->InjectFault(FaultKind::Silence, 1);
        };
    }

    // Returns the logged requests that carry `command`, in the order the instrument received them.
    std::vector<SimulatedPort::Request> RequestsFor(int command) const
    {
        std::vector<SimulatedPort::Request> out;
        for (const auto& r : instrument->Requests())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
};

TEST_F(DiscoveryTest, SearchProbesUpToTheInstrumentThenIdentifiesItInLongFrames)
{
    struct Case {
        int storedMaster; // item of MasterRadioGrp
        std::uint8_t masterBit;
        const char* firstEcho;
    };
    // Item 0 of MasterRadioGrp sets bit 0x80 in the first address byte of every request, and item
    // 1 leaves that bit clear. The echo expected first in the log differs between the two.
    for (const Case c : { Case { 0, 0x80, "15*FF 0280000082" }, Case { 1, 0x00, "15*FF 0200000002" } }) {
        SCOPED_TRACE(c.storedMaster);
        platform.Store(QStringLiteral("MasterRadioGrp"), c.storedMaster);
        // The instrument answers only at address 7, so the search sends short probes to 0 through
        // 7 before it finds it.
        config.pollingAddress = 7;
        StartWindow();
        OpenAndClick(ui().BTN_SearchAddr);

        const auto requests = instrument->Requests();
        // The total is eight short probes for addresses 0 to 7, then one read each of commands 14
        // and 15.
        ASSERT_EQ(requests.size(), 10u);
        for (int a = 0; a < 8; ++a) {
            const auto& r = requests[static_cast<std::size_t>(a)];
            EXPECT_EQ(r.preambles, 15);
            EXPECT_FALSE(r.longFrame);
            // A probe's single address byte is its index ORed with the master bit. For example,
            // probe 3 with item 0 gives 0x83, and with item 1 it gives 0x03.
            EXPECT_EQ(r.address, Bytes { static_cast<std::uint8_t>(a | c.masterBit) }) << "probe " << a;
            EXPECT_EQ(r.command, 0);
            EXPECT_TRUE(r.data.empty());
            EXPECT_TRUE(r.checkOk);
        }
        EXPECT_EQ(LogLines().first(), c.firstEcho);
        // Then the sensor limits and the range, in long frames with 5 preambles.
        const Bytes longAddress { static_cast<std::uint8_t>(0x1A | c.masterBit), 0x7C, 0x00, 0x12, 0x34 };
        for (std::size_t i : { 8u, 9u }) {
            EXPECT_EQ(requests[i].command, i == 8 ? 14 : 15);
            EXPECT_EQ(requests[i].preambles, 5);
            EXPECT_TRUE(requests[i].longFrame);
            EXPECT_EQ(requests[i].address, longAddress);
        }

        // The address the search found is written back both to the edit and to the window state.
        EXPECT_EQ(ui().EDT_ShortAddr->text(), "7");
        EXPECT_EQ(window->State().PollingAddress, 7);
        EXPECT_TRUE(window->State().Connected);
        EXPECT_EQ(ui().EDT_SensorUpperLimit->text(), "+1000.000");
        EXPECT_EQ(ui().EDT_SensorLowerLimit->text(), "-100.000");
        EXPECT_EQ(ui().EDT_MinSpan->text(), "+10.000");
        EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), "+1.0000e+02");
        EXPECT_EQ(ui().EDT_RangeLowerLimit->text(), "+0.0000e+00");
        EXPECT_EQ(ui().EDT_RangeUnit->text(), "kPa");
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        EXPECT_TRUE(ui().BTN_Read_HARTAddr->isEnabled());
        EXPECT_FALSE(ui().BTN_FindCom->isEnabled());
        EXPECT_EQ(MessageLines(), QStringList {}); // echoes only: the reads are not judged
        // The window is destroyed so that the next case starts a fresh one, which reads the other
        // stored MasterRadioGrp item.
        window.reset();
    }
}

TEST_F(DiscoveryTest, NothingFoundLeavesOnlyTheOnlineButtonsAndTheShortProbeLink)
{
    struct Case {
        // The button is held as a pointer to a member, so one loop can click Connect in one case
        // and Search Addr in the other.
        QPushButton* Ui::THart6Com::*button;
        int instrumentAddress;
        std::size_t probes;
        QStringList lines;
    };
    // Connect probes only address 0, which misses the instrument at 3, and it adds the two hint
    // lines. Search tries 0 through 15 and stops there, so an instrument at 16 is never reached.
    const Case cases[] = {
        { &Ui::THart6Com::BTN_Connect, 3, 1,
            { "Instrument not found!", "Maybe polling addr not 0!", "Please search for device by <Search Addr.>!" } },
        // Addresses 16 and above are never probed.
        { &Ui::THart6Com::BTN_SearchAddr, 16, 16, { "Instrument not found!" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrumentAddress);
        config.pollingAddress = c.instrumentAddress;
        StartWindow();
        OpenPort();
        // A value is typed first so that Set Addr is enabled. The checks below show it locked
        // again and the edit emptied.
        ui().EDT_ShortAddr->setText(QStringLiteral("9"));
        ASSERT_TRUE(ui().BTN_SetAddr->isEnabled());
        // The log is cleared and the clock read before the click, so only this click's requests
        // count and startMs minus clickMs is the wait before the first probe.
        instrument->ClearWrites();
        const double clickMs = platform.clock.NowMs();
        QTest::mouseClick(ui().*c.button, Qt::LeftButton);

        const auto requests = instrument->Requests();
        ASSERT_EQ(requests.size(), c.probes);
        // Either way the first probe waits for a quiet line of twice RT1 (secondary master).
        EXPECT_NEAR(requests.front().startMs - clickMs, 760.0, 1.0);
        // The last probe's address is probes minus one. That is 0 for Connect and 15 for Search.
        EXPECT_EQ(requests.back().address, Bytes { static_cast<std::uint8_t>(c.probes - 1) });
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_EQ(EnabledModuleControls(), (QStringList { "BTN_OpenCom", "BTN_Connect", "BTN_SearchAddr" }));
        EXPECT_EQ(ui().EDT_ShortAddr->text(), "");
        EXPECT_FALSE(window->State().Connected);
        // After a failed discovery the link is left in short frames with 15 preambles, ready for
        // another probe.
        EXPECT_EQ(link().Preambles(), 15);
        EXPECT_FALSE(link().Encoder().LongFrames());
        EXPECT_TRUE(instrument->IsOpen());
        window.reset();
    }
}

TEST_F(DiscoveryTest, IdentityNamesAndLongAddress)
{
    struct Case {
        std::uint8_t manufacturer;
        std::uint8_t deviceType;
        std::uint32_t deviceId;
        const char* name;
        const char* type;
        const char* serial;
        std::uint8_t addressByte0; // manufacturer with its top two bits cleared
    };
    const Case cases[] = {
        // 90 masks to 0x1A: the names are found only through the unmasked value.
        { 90, 124, 0x001234, "Ostravelle", "Alder1", "4660", 0x1A },
        { 90, 122, 0xFFFFFF, "Ostravelle", "Cedar3", "16777215", 0x1A },
        { 90, 99, 0x000100, "Ostravelle", "unknown device type", "256", 0x1A },
        { 0xD3, 124, 0x000001, "unknown manufactor", "unknown device type", "1", 0x13 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        config.manufacturerId = c.manufacturer;
        config.deviceType = c.deviceType;
        config.deviceId = c.deviceId;
        StartWindow();
        OpenAndClick(ui().BTN_Connect);

        EXPECT_EQ(ui().EDT_MfrName->text(), c.name);
        EXPECT_EQ(ui().EDT_DeviceType->text(), c.type);
        // The serial is deviceId written in decimal: 0x001234 gives 4660, 0xFFFFFF gives 16777215,
        // and 0x000100 gives 256.
        EXPECT_EQ(ui().EDT_SerialNum->text(), c.serial);
        // The long address is the masked manufacturer, then the device type, then deviceId's three
        // bytes, highest first. For example, 0xD3 clears to 0x13 and 0x000001 gives 00 00 01.
        const Bytes longAddress { c.addressByte0, c.deviceType, static_cast<std::uint8_t>(c.deviceId >> 16),
            static_cast<std::uint8_t>(c.deviceId >> 8), static_cast<std::uint8_t>(c.deviceId) };
        EXPECT_EQ(Bytes(window->State().LongAddress.begin(), window->State().LongAddress.end()), longAddress);
        // The instrument answered the long frames sent to that address.
        EXPECT_EQ(instrument->Commands(), (std::vector<int> { 0, 14, 15 }));
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        window.reset();
    }
}

TEST_F(DiscoveryTest, WindowWidthFollowsTheRevisionOnlyBetweenTheTwoStandardWidths)
{
    struct Case {
        int revision;
        int stored; // 0: nothing stored
        int width;
        QVariant storedAfter;
    };
    // A stored 864 or 1188 is switched to the revision's width and written back (7 gives 1188, 5
    // gives 864). The width 1105, which is neither, is shown and stored unchanged for both
    // revisions.
    const Case cases[] = {
        { 7, 864, 1188, 1188 },
        { 5, 1188, 864, 864 },
        { 7, 1188, 1188, 1188 },
        { 5, 0, 864, QVariant() }, // nothing to change, nothing written
        { 7, 1105, 1105, 1105 },
        { 5, 1105, 1105, 1105 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.revision << " " << c.stored);
        if (c.stored != 0)
            platform.Store(QStringLiteral("width_size"), c.stored);
        config.universalRevision = c.revision;
        StartWindow();
        OpenAndClick(ui().BTN_Connect);

        EXPECT_EQ(window->State().WindowWidth, c.width);
        EXPECT_EQ(window->width(), c.width);
        EXPECT_EQ(platform.Stored(QStringLiteral("width_size")).toString(), c.storedAfter.toString());
        // The alarm-current row is visible only when the window takes the width
        // ModuleLocking::kAlarmCurrentWidth.
        const bool alarmRowShown = c.width == ModuleLocking::kAlarmCurrentWidth;
        EXPECT_EQ(ui().EDT_HighAlarmCurrent->isVisible(), alarmRowShown);
        EXPECT_EQ(ui().BTN_WriteAlarmCurrrent->isVisible(), alarmRowShown);
        window.reset();
        // The settings file is removed so that the next case starts with only the width it stores,
        // or none.
        QFile::remove(platform.SettingsPath());
    }
}

TEST_F(DiscoveryTest, SetAddrRuleAndWriteButtonsAfterFoundHandling)
{
    StartWindow();
    // The port is opened without connecting, so the polling address still holds its initial value.
    OpenPort();
    // The first search finds 0, unlike the initial polling address -1.
    QTest::mouseClick(ui().BTN_SearchAddr, Qt::LeftButton);
    EXPECT_TRUE(ui().BTN_SetAddr->isEnabled());

    QTest::mouseClick(ui().BTN_SearchAddr, Qt::LeftButton);
    // The second search finds 0 again. This now equals the polling address, so Set Addr is
    // disabled.
    EXPECT_FALSE(ui().BTN_SetAddr->isEnabled());

    ui().EDT_ShortAddr->setText(QStringLiteral("5"));
    ASSERT_TRUE(ui().BTN_SetAddr->isEnabled());
    // These write buttons are enabled by hand so that the connect below can be seen disabling them
    // again.
    for (QPushButton* write : { ui().BTN_SetDamp, ui().BTN_Set_HARTAddr, ui().BTN_WriteOutRange })
        write->setEnabled(true);
    QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);

    EXPECT_EQ(ui().EDT_ShortAddr->text(), "5"); // a connect leaves the edit alone
    // Connect keeps the polling address 0 from the search and does not take the 5 typed into the
    // edit.
    EXPECT_EQ(window->State().PollingAddress, 0);
    for (QPushButton* kept :
        { ui().BTN_SetAddr, ui().BTN_SetDamp, ui().BTN_Set_HARTAddr, ui().BTN_WriteOutRange, ui().BTN_StopAutoRead })
        EXPECT_FALSE(kept->isEnabled()) << kept->objectName().toStdString();
    EXPECT_TRUE(ui().BTN_ReadDamp->isEnabled());
}

TEST_F(DiscoveryTest, UnitOutsideThePressureTableKeepsTheEditsAndStillConnects)
{
    StartWindow();
    OpenPort();
    ui().EDT_RangeUpperLimit->setText(QStringLiteral("old"));
    // The unit code 250 is outside the pressure table, so both the sensor-limit read and the range
    // read reject it.
    instrument->State().pvUnit = 250;
    instrument->ClearWrites();
    QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);

    // One message comes from the sensor-limit read and one from the range read.
    EXPECT_EQ(MessageLines(), (QStringList { "Unit incorrect!", "Unit incorrect!" }));
    EXPECT_EQ(ui().EDT_SensorUpperLimit->text(), "");
    EXPECT_EQ(ui().EDT_MinSpan->text(), "");
    EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), "old");
    EXPECT_TRUE(window->State().Connected);
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
}

TEST_F(DiscoveryTest, FailedSensorLimitOrRangeReadTakesTheFailurePath)
{
    for (const int failing : { 14, 15 }) {
        SCOPED_TRACE(failing);
        StartWindow();
        // Setting the retry count to 2 before the port opens gives each command two attempts.
        ui().RepeatNumEdt->setText(QStringLiteral("2"));
        OpenPort();
        SilenceCommand(failing);
        instrument->ClearWrites();
        QTest::mouseClick(ui().BTN_Connect, Qt::LeftButton);

        // Two attempts, then the question (answered No); nothing follows a failed read.
        std::vector<int> expected { 0, 14 };
        if (failing == 15)
            expected.push_back(15);
        expected.push_back(failing);
        EXPECT_EQ(instrument->Commands(), expected);
        EXPECT_EQ(platform.dialogs, std::vector<QString> { kTipsCaption + u'|' + kReconnectText });
        EXPECT_FALSE(instrument->IsOpen());
        EXPECT_FALSE(window->State().Connected);
        EXPECT_EQ(ui().BTN_OpenCom->text(), "Open Comm");
        // After the failure only Search Comm stays enabled.
        EXPECT_EQ(EnabledModuleControls(), QStringList { "BTN_FindCom" });
        window.reset();
        // The dialog log is cleared so that the next case's comparison starts from empty.
        platform.dialogs.clear();
    }
}

TEST_F(DiscoveryTest, RetryCountOrGapTimeNotANumberShowsTheConversionErrorAndSendsNothing)
{
    // Every pairing of the two edits with the two buttons is tried, four runs in all.
    for (QLineEdit* Ui::THart6Com::*edit : { &Ui::THart6Com::RepeatNumEdt, &Ui::THart6Com::GapTimeEdt }) {
        for (QPushButton* Ui::THart6Com::*button : { &Ui::THart6Com::BTN_Connect, &Ui::THart6Com::BTN_SearchAddr }) {
            StartWindow();
            // The window first connects with valid values, so the rejected click can be seen
            // leaving that connected state.
            OpenAndClick(ui().BTN_Connect);
            ASSERT_TRUE(window->State().Connected);
            (ui().*edit)->setText(QStringLiteral("abc"));
            instrument->ClearWrites();
            QTest::mouseClick(ui().*button, Qt::LeftButton);

            SCOPED_TRACE((ui().*edit)->objectName().toStdString() + " " + (ui().*button)->objectName().toStdString());
            EXPECT_EQ(platform.dialogs, std::vector<QString> { "Error|'abc' is not a valid integer value" });
            EXPECT_TRUE(instrument->Requests().empty());
            EXPECT_FALSE(window->State().Connected);
            // The modules were not locked: the check comes first.
            EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
            EXPECT_EQ(ui().EDT_MfrName->text(), "Ostravelle");
            window.reset();
            platform.dialogs.clear();
            // The settings file is removed so that nothing stored in this run reaches the next
            // StartWindow.
            QFile::remove(platform.SettingsPath());
        }
    }
}

} // namespace
} // namespace lw::test
