// Every button of the device modules on an instrument that stops answering: the common failure
// path (one question, port closed, modules locked) and nothing more in the log.
#include "DeviceWindow.h"
#include "ModuleLocking.h"

#include <functional>
#include <string_view>

namespace lw::test {
namespace {

// Presses each read and write button of the device modules with the simulated transmitter
// silenced, and checks that the window takes one shared failure path. Only the button's own
// command goes out, the reconnect dialog appears, the port closes, and every locked control except
// the port search is disabled. Each case connects a fresh window and fills in entries that pass
// the button's own checks, so the press reaches the wire. It then destroys the window and clears
// the recorded dialogs.
class DeviceFailureTest : public DeviceWindowTest { };

TEST_F(DeviceFailureTest, SilentInstrumentTakesTheCommonFailurePath)
{
    using Form = Ui::THart6Com;
    struct Case {
        // A member pointer into the form, resolved against the live window's form in each case,
        // because every case builds a new window.
        QPushButton* Form::*button;
        int command;
        std::function<void(Form&)> fill; // entries that pass the checks
    };
    const auto none = [](Form&) {};
    const Case cases[] = {
        { &Form::BTN_ReadProtect, 15, none },
        { &Form::BTN_SetProtect, 192, [](Form& f) { f.COMBO_Protect->setCurrentIndex(1); } },
        { &Form::BTN_ReadAlarm, 15, none },
        { &Form::BTN_SetAlarm, 135, [](Form& f) { f.COMBO_Alarm->setCurrentIndex(2); } },
        { &Form::BTN_ReadDisplay, 165, none },
        { &Form::BTN_SetDisplay, 134, [](Form& f) { f.COMBO_Display->setCurrentIndex(3); } },
        { &Form::BTN_ReadSoftVer, 172, none },
        { &Form::BTN_ReadAlarmCurrrent, 221, none },
        { &Form::BTN_WriteAlarmCurrrent, 222,
            [](Form& f) {
                f.EDT_LowAlarmCurrent->setText(QStringLiteral("3.6"));
                f.EDT_HighAlarmCurrent->setText(QStringLiteral("21"));
            } },
        { &Form::BTN_ReadSaCurrent, 223, none },
        { &Form::BTN_WriteSaCurrent, 224,
            [](Form& f) {
                f.EDT_LowSaCurrent->setText(QStringLiteral("3.8"));
                f.EDT_HighSaCurrent->setText(QStringLiteral("20.5"));
            } },
        { &Form::BTN_ReadOutRange, 214, none },
        { &Form::BTN_WriteOutRange, 215,
            [](Form& f) {
                f.COMBO_OutUnit->setCurrentIndex(0);
                f.EDT_OutLRV->setText(QStringLiteral("0"));
                f.EDT_OutURV->setText(QStringLiteral("10"));
            } },
        { &Form::BTN_ReadCutOff, 218, none },
        { &Form::BTN_WriteCutOff, 219, [](Form& f) { f.EDT_SmallSignalCutoff->setText(QStringLiteral("1")); } },
        { &Form::BTN_ReadLongTag, 20, none },
        { &Form::BTN_WriteLongTag, 22, [](Form& f) { f.EDT_LongTag->setText(QStringLiteral("TAG")); } },
        { &Form::BTN_EnterBurst, 109, none },
        { &Form::BTN_ExitBurst, 109, none },
        { &Form::Command1Btn, 108, none },
        { &Form::Command2Btn, 108, none },
        { &Form::Command3Btn, 108, none },
    };
    for (const Case& c : cases) {
        Connect();
        QPushButton* button = ui().*(c.button);
        SCOPED_TRACE(button->objectName().toStdString());
        // With the repeat entry at 1, the silence must end the exchange after the single request
        // that the commands check expects.
        ui().RepeatNumEdt->setText(QStringLiteral("1"));
        c.fill(ui());
        Reset();
        // The fault comes after Connect, Reset and the fill, so the connection succeeds and only
        // the press meets the silence.
        instrument->InjectFault(FaultKind::Silence);
        Press(button);

        EXPECT_EQ(instrument->Commands(), std::vector<int> { c.command });
        EXPECT_EQ(platform.dialogs, std::vector<QString> { kTipsCaption + u'|' + kReconnectText });
        EXPECT_FALSE(instrument->IsOpen());
        EXPECT_TRUE(MessageLines().join(QString()).isEmpty()); // request echoes at most
        // Locked, the write-protect write included: with the port closed nothing may be offered
        // but the port search.
        for (const char* name : ModuleLocking::LockedNames())
            EXPECT_EQ(window->Control(QString::fromLatin1(name))->isEnabled(), std::string_view(name) == "BTN_FindCom")
                << name;
        // The failure closed the port, so the next case needs a new window and connection.
        // Clearing the dialogs keeps each case's dialog check to its own press.
        window.reset();
        platform.dialogs.clear();
    }
}

} // namespace
} // namespace lw::test
