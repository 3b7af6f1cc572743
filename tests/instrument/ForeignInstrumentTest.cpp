// The window against instruments of other makers: every control pressed, and not one command
// only the transmitter maker's instruments take reaches them.
#include "CommandClass.h"
#include "InstrumentWindow.h"
#include "ModuleLocking.h"
#include "MonitorModule.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <set>
#include <string>

namespace lw::test {
namespace {

struct Foreign {
    const char* what;
    int revision;
    std::uint8_t manufacturer; // command 0 byte 1
    std::uint8_t deviceType;
    std::uint16_t manufacturerCode; // bytes 17-18 (revision 7)
    const char* madeBy;
};

const Foreign kForeign[] = {
    { "HART 5", 5, 0x26, 0x07, 0, "0x0026" },
    // Its expanded device type starts with the transmitter maker's byte: only the 16-bit
    // identification tells.
    { "HART 7", 7, 0x5A, 0xFD, 0x00F9, "0x00F9" },
};

class ForeignInstrumentTest : public InstrumentWindowTest {
protected:
    void StartAs(const Foreign& f)
    {
        config.universalRevision = f.revision;
        config.manufacturerId = f.manufacturer;
        config.deviceType = f.deviceType;
        config.manufacturerCode = f.manufacturerCode;
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
    }
    QWidget* Control(const char* name) const { return window->Control(QString::fromLatin1(name)); }
    std::set<int> MakerCommandsReceived() const
    {
        std::set<int> out;
        for (const auto& request : instrument->Requests())
            if (CommandClassOf(request.command) == CommandClass::DeviceSpecific)
                out.insert(request.command);
        return out;
    }
    int LinesContaining(const QString& text) const
    {
        int n = 0;
        for (const QString& line : LogLines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
};

TEST_F(ForeignInstrumentTest, EveryControlPressedSendsNoMakerCommand)
{
    for (const Foreign& f : kForeign) {
        SCOPED_TRACE(f.what);
        StartAs(f);
        const QString madeBy = QStringLiteral("made by manufacturer %1").arg(QString::fromLatin1(f.madeBy));
        // One line at connect says why the controls are disabled.
        EXPECT_EQ(LinesContaining(QStringLiteral("This instrument is ") + madeBy), 1)
            << LogLines().join('\n').toStdString();
        for (const auto& control : ModuleLocking::MakerSpecificControls()) {
            SCOPED_TRACE(control.name);
            EXPECT_FALSE(Control(control.name)->isEnabled());
            EXPECT_EQ(Control(control.name)->toolTip(),
                QStringLiteral("Command %1 is specific to Ostravelle instruments; this instrument is %2")
                    .arg(control.command)
                    .arg(madeBy));
        }
        EXPECT_TRUE(ui().BTN_ReadRange->isEnabled()); // universal controls as ever
        EXPECT_TRUE(ui().BTN_ShiftZero->isEnabled());

        // Entries a write would take; a row's edit enables no Write button kept disabled.
        const std::pair<QLineEdit*, const char*> entries[] = {
            { ui().EDT_SmallSignalCutoff, "1" },
            { ui().EDT_OutURV, "100" },
            { ui().EDT_OutLRV, "0" },
            { ui().EDT_HighAlarmCurrent, "21" },
            { ui().EDT_LowAlarmCurrent, "3.6" },
            { ui().EDT_HighSaCurrent, "20.8" },
            { ui().EDT_LowSaCurrent, "3.8" },
            { ui().EDT_MfrName2, "005a" },
            { ui().EDT_DeviceType2, "e17c" },
            { ui().EDT_SerialNum2, "000100" },
            { ui().EDT_DataHigher, "100" },
            { ui().EDT_DataLower, "0" },
            { ui().EDT_LongTag, "FLOW" },
        };
        for (const auto& [edit, text] : entries)
            edit->setText(QString::fromLatin1(text));
        for (const char* write : { "BTN_WriteCutOff", "BTN_WriteOutRange", "BTN_WriteAlarmCurrrent",
                 "BTN_WriteSaCurrent", "BTN_Set_HARTAddr" })
            EXPECT_FALSE(Control(write)->isEnabled()) << write;

        // Every button a user could reach (and those disabled, as a stray signal would press
        // them), but those that leave the instrument or run a loop.
        const std::set<QString> leaves { "QuitBtn", "BTN_FindCom", "BTN_OpenCom", "BTN_Connect", "BTN_SearchAddr",
            "BTN_AutoRead", "BTN_StopAutoRead", "Button2" };
        Reset();
        int pressed = 0;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->objectName().isEmpty() || leaves.count(button->objectName()) != 0)
                continue;
            Press(button);
            ++pressed;
        }
        EXPECT_GT(pressed, 40);
        EXPECT_EQ(MakerCommandsReceived(), std::set<int> {});
        // Universal ones went out, the instrument stayed on line, and the refusals were said.
        EXPECT_FALSE(instrument->Requests().empty());
        EXPECT_TRUE(window->State().Connected);
        EXPECT_TRUE(instrument->IsOpen());
        EXPECT_EQ(
            LinesContaining(
                QStringLiteral("Command 222 is specific to Ostravelle instruments; this instrument is ") + madeBy),
            1);
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        EXPECT_FALSE(ui().BTN_WriteCutOff->isEnabled());

        // "Auto Read" with the engineering page shown reads no converter values.
        ui().PasswordEdt->setText(QStringLiteral("63846384"));
        QTest::mouseClick(ui().Button2, Qt::LeftButton);
        instrument->ClearWrites();
        int requests = 0;
        instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
            if (!e.outgoing && ++requests == 9)
                QTimer::singleShot(0, window.get(), [this] { window->Monitor().StopAutoRead(); });
        };
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = {};
        EXPECT_GE(instrument->Requests().size(), 9u);
        EXPECT_EQ(MakerCommandsReceived(), std::set<int> {});
        window.reset();
    }
}

TEST_F(ForeignInstrumentTest, TheTransmitterMakersInstrumentKeepsEveryControl)
{
    // After another maker's instrument on the same window: the controls come back.
    StartAs(kForeign[1]);
    QTest::mouseClick(ui().BTN_OpenCom, Qt::LeftButton); // "Close Comm"
    const auto foreign = std::move(instrument); // the closed port may still point at it
    config = TransmitterConfig {};
    instrument = std::make_unique<SimulatedPort>(platform.clock, config);
    ui().Memo1->clear();
    OpenAndClick(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);

    EXPECT_EQ(LinesContaining(QStringLiteral("made by manufacturer")), 0);
    for (const auto& control : ModuleLocking::MakerSpecificControls()) {
        SCOPED_TRACE(control.name);
        EXPECT_FALSE(Control(control.name)->property(ModuleLocking::kBlockedProperty).toBool());
        EXPECT_FALSE(Control(control.name)->toolTip().contains(QStringLiteral("Ostravelle")));
    }
    EXPECT_TRUE(ui().BTN_ReadCutOff->isEnabled());
    ui().EDT_SmallSignalCutoff->setText(QStringLiteral("2"));
    EXPECT_TRUE(ui().BTN_WriteCutOff->isEnabled());
    Reset();
    Press(ui().BTN_WriteCutOff);
    EXPECT_EQ(instrument->Commands(), std::vector<int> { 219 });
}

} // namespace
} // namespace lw::test
