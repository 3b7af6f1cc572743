// Reads answered with a non-zero response code: what each read has already shown from the
// reply, and what it leaves as it was; and reads answered with the two status bytes alone.
#include "DeviceWindow.h"
#include "InstrumentCodec.h"

#include <QComboBox>

#include <functional>
#include <map>

namespace lw::test {
namespace {

// The simulated instrument, with the response code of its replies (long ACK frames) replaced
// while `code` holds one; the check byte is corrected, so the frame stays good.
class ResponseCodePort : public ForwardingPort {
public:
    ResponseCodePort(SimulatedPort& target, const std::optional<std::uint8_t>& code)
        : ForwardingPort(target)
        , code_(code)
    {
    }
    bool ReadByte(std::uint8_t& byte) override
    {
        if (!ForwardingPort::ReadByte(byte))
            return false;
        Rewrite(byte);
        return true;
    }

private:
    static constexpr int kHunting = -1;
    static constexpr int kCountAt = 7, kCodeAt = 8; // from the delimiter

    void Rewrite(std::uint8_t& byte)
    {
        if (at_ == kHunting) {
            if (byte == 0x86 && afterPreamble_) {
                at_ = 0;
                change_ = 0;
            }
            afterPreamble_ = byte == 0xFF;
            return;
        }
        ++at_;
        if (at_ == kCountAt) {
            count_ = byte;
        } else if (at_ == kCodeAt && code_) {
            change_ = static_cast<std::uint8_t>(byte ^ *code_);
            byte = *code_;
        } else if (at_ == kCodeAt + count_) { // past the data: the check byte
            byte ^= change_;
            at_ = kHunting;
            afterPreamble_ = false;
        }
    }

    const std::optional<std::uint8_t>& code_;
    int at_ = kHunting;
    int count_ = 0;
    bool afterPreamble_ = false;
    std::uint8_t change_ = 0;
};

class ReadOutcomeTest : public DeviceWindowTest {
protected:
    void ConnectWithCodes()
    {
        StartWindow();
        platform.portFactory = [this] { return std::make_unique<ResponseCodePort>(*instrument, code); };
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        Reset();
    }
    std::optional<std::uint8_t> code;
};

TEST_F(ReadOutcomeTest, ReadsAnsweredWithAnErrorCode)
{
    using Form = Ui::THart6Com;
    struct Case {
        const char* name;
        QPushButton* Form::*read;
        QPushButton* Form::*write;
        std::function<void(Form&)> check; // what the read shows, or leaves, despite the code
    };
    const Case cases[] = {
        // Protection and display keep the row shown before (Write protect / Current); the
        // alarm direction shows the code read ("Keep").
        { "protect", &Form::BTN_ReadProtect, &Form::BTN_SetProtect,
            [](Form& f) { EXPECT_EQ(f.COMBO_Protect->currentIndex(), 1); } },
        { "display", &Form::BTN_ReadDisplay, &Form::BTN_SetDisplay,
            [](Form& f) { EXPECT_EQ(f.COMBO_Display->currentIndex(), 2); } },
        { "alarm", &Form::BTN_ReadAlarm, &Form::BTN_SetAlarm,
            [](Form& f) { EXPECT_EQ(f.COMBO_Alarm->currentIndex(), 2); } },
        { "alarm current", &Form::BTN_ReadAlarmCurrrent, &Form::BTN_WriteAlarmCurrrent,
            [](Form& f) {
                EXPECT_EQ(f.EDT_LowAlarmCurrent->text(), "3.600");
                EXPECT_EQ(f.EDT_HighAlarmCurrent->text(), "21.000");
            } },
        { "saturation", &Form::BTN_ReadSaCurrent, &Form::BTN_WriteSaCurrent,
            [](Form& f) {
                EXPECT_EQ(f.EDT_LowSaCurrent->text(), "3.800");
                EXPECT_EQ(f.EDT_PressHighAlert->text(), "1000.0000kPa");
            } },
        { "OUT", &Form::BTN_ReadOutRange, &Form::BTN_WriteOutRange,
            [](Form& f) {
                EXPECT_EQ(f.COMBO_OutUnit->currentIndex(), 2);
                EXPECT_EQ(f.EDT_OutURV->text(), "100.0000");
            } },
        { "cutoff", &Form::BTN_ReadCutOff, &Form::BTN_WriteCutOff,
            [](Form& f) { EXPECT_EQ(f.EDT_SmallSignalCutoff->text(), "0.000"); } },
        { "long tag", &Form::BTN_ReadLongTag, &Form::BTN_WriteLongTag,
            [](Form& f) { EXPECT_TRUE(f.EDT_LongTag->text().startsWith("SIMULATED PRESSURE")); } },
        { "version", &Form::BTN_ReadSoftVer, nullptr,
            [](Form& f) {
                EXPECT_EQ(f.EDT_SoftVer->text(), "R12.50");
                EXPECT_EQ(f.EDT_DispVer->text(), "Ver1.5");
            } },
        // The range and the trim points are shown, and the code is said in words too.
        { "range", &Form::BTN_ReadRange, nullptr,
            [](Form& f) {
                EXPECT_EQ(f.EDT_RangeUpperLimit->text(), "+2.0000e+02");
                EXPECT_EQ(f.EDT_RangeUnit->text(), "kPa");
            } },
        { "trim points", &Form::BTN_ReadTrimValue, nullptr,
            [](Form& f) {
                EXPECT_EQ(f.EDT_DataHigher->text(), "+1.0000e+03");
                EXPECT_EQ(f.EDT_DataUnit->text(), "kPa");
            } },
    };
    ConnectWithCodes();
    auto& s = instrument->State();
    s.writeProtected = 0; // the protect read sees 0 and must not show it
    s.displayMode = 0;
    s.alarmDirection = 239;
    s.upperRange = 200.0;
    ui().COMBO_Protect->setCurrentIndex(1);
    ui().COMBO_Display->setCurrentIndex(2);
    code = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* write = c.write ? ui().*(c.write) : nullptr;
        if (write)
            write->setEnabled(true);
        Reset();
        Press(ui().*(c.read));

        EXPECT_EQ(MessageLines(), QStringList { "Update failed/Set to nearest possible value." });
        c.check(ui());
        if (write) {
            EXPECT_FALSE(write->isEnabled());
        }
    }
    // The port still reads clean frames once the codes are left alone.
    code.reset();
    Reset();
    Press(ui().BTN_ReadProtect);
    EXPECT_EQ(MessageLines(), QStringList { "Read protect code ok!" });
    EXPECT_EQ(ui().COMBO_Protect->currentIndex(), 0);
}

// Every value control of the form by name: edit texts and list texts.
std::map<QString, QString> ShownValues(const QWidget& window)
{
    std::map<QString, QString> values;
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
        if (!edit->objectName().isEmpty())
            values[edit->objectName()] = edit->text();
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        values[list->objectName()] = list->currentText();
    return values;
}

// An error reply carries the response code and the device status, nothing else: no read
// fills a field from it. The response code is said in words; a reply that claims success
// without the fields says it is too short. Nothing the instrument holds is overwritten by a
// later write of what such a read would have shown.
TEST_F(ReadOutcomeTest, ReadsAnsweredWithoutDataLeaveEveryFieldAsItWas)
{
    using Form = Ui::THart6Com;
    struct Read {
        QPushButton* Form::*button;
        std::uint8_t command;
    };
    const Read reads[] = {
        { &Form::BTN_ReadRange, 15 },
        { &Form::BTN_ReadTrimValue, 128 },
        { &Form::BTN_ReadTransferFunc, 15 },
        { &Form::BTN_ReadUnit, 1 },
        { &Form::BTN_ReadDamp, 15 },
        { &Form::BTN_ReadTAG, 13 },
        { &Form::BTN_ReadMsg, 12 },
        { &Form::BTN_ReadAssembly, 16 },
        { &Form::BTN_ReadProtect, 15 },
        { &Form::BTN_ReadAlarm, 15 },
        { &Form::BTN_ReadDisplay, 165 },
        { &Form::BTN_ReadSoftVer, 172 },
        { &Form::BTN_ReadLongTag, 20 },
        { &Form::BTN_ReadCutOff, 218 },
        { &Form::BTN_ReadOutRange, 214 },
        { &Form::BTN_ReadAlarmCurrrent, 221 },
        { &Form::BTN_ReadSaCurrent, 223 },
        { &Form::BTN_Read_HARTAddr, 0 },
    };
    struct Answer {
        std::uint8_t code;
        const char* line;
    };
    const Answer answers[] = {
        { 64, "Command not implemented." },
        { 7, "In write protect mode." },
        { 0, "Reply too short!" },
    };
    ConnectWithCodes();
    auto& s = instrument->State();
    s.alarmDirection = 1;
    s.displayMode = 3;
    s.transferFunction = 1;
    s.damping = 2.5f;
    s.lowCutoff = 1.5f;
    // Every field filled from good replies first.
    for (const Read& read : reads)
        Press(ui().*(read.button));
    const auto shown = ShownValues(*window);
    ASSERT_EQ(shown.at("EDT_Tag"), "PT-101");
    ASSERT_EQ(shown.at("COMBO_Alarm"), "Low");

    for (const Answer& answer : answers) {
        for (const Read& read : reads)
            s.refusedCommands[read.command] = answer.code;
        for (const Read& read : reads) {
            QPushButton* button = ui().*(read.button);
            SCOPED_TRACE(testing::Message() << button->objectName().toStdString() << " code " << int { answer.code });
            Reset();
            Press(button);
            EXPECT_EQ(instrument->Commands(), std::vector<int> { read.command });
            EXPECT_EQ(MessageLines(), QStringList { answer.line });
            EXPECT_EQ(ShownValues(*window), shown);
        }
    }

    // The date alone edited and written: the rest of the record goes back as read.
    s.refusedCommands.clear();
    ui().EDT_Date->setText(QStringLiteral("2024-06-30"));
    Reset();
    Press(ui().BTN_SetTAG);
    EXPECT_EQ(MessageLines(), QStringList { "Set tag and so on ok!" });
    const auto tag = PackAsciiField("PT-101", 8);
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), s.tag.begin()));
    EXPECT_EQ(s.date, (std::array<std::uint8_t, 3> { 124, 6, 30 }));
}

} // namespace
} // namespace lw::test
