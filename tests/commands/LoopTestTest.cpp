// "Module7-Loop Test/Trim" on the simulated transmitter: fixed-current mode (command 40) and
// the 4 mA and 20 mA D/A trims (45, 46), with the three current entries and the exact
// single-precision tests that make "4mA Trim" and "20mA Trim" usable.
#include "CalibrationWindow.h"
#include "HartCodec.h"
#include "NumberConversion.h"

#include <deque>
#include <functional>

namespace lw::test {
namespace {

constexpr std::uint8_t kKPa = 12;
const char* const kBlank = "Please enter current!";
const char* const kNotACurrent = "Incorrect current!";
const char* const kOutOfRange = "Enter current out of range!";

class LoopTestTest : public CalibrationTest {
protected:
    void EnterFixed(const char* current)
    {
        SetText(ui().EDT_DataCurrent2, current);
        Press(ui().BTN_FixCurrent);
    }
    // "4mA Trim" and "20mA Trim" enabled.
    std::pair<bool, bool> TrimButtons() { return { ui().BTN_DACZero->isEnabled(), ui().BTN_DACGain->isEnabled() }; }
};

TEST_F(LoopTestTest, EnterFixedChecksTheCurrentAndSwitchesTheTrimButtons)
{
    ConnectInUnit(kKPa);
    // Connecting leaves both trims off.
    EXPECT_EQ(TrimButtons(), std::make_pair(false, false));
    struct Case {
        const char* text;
        std::optional<Bytes> sent; // command 40 data; none: refused
        const char* line; // nullptr: none
        bool dacZero, dacGain; // afterwards (a refusal keeps the previous state)
    };
    const Case cases[] = {
        { "4", Bytes { 0x40, 0x80, 0x00, 0x00 }, nullptr, true, false },
        { "20", Bytes { 0x41, 0xA0, 0x00, 0x00 }, nullptr, false, true },
        { "12", Bytes { 0x41, 0x40, 0x00, 0x00 }, nullptr, false, false },
        // Equal to 4.0 in single precision, and not.
        { "4.00000001", Bytes { 0x40, 0x80, 0x00, 0x00 }, nullptr, true, false },
        { "4.0001", Bytes { 0x40, 0x80, 0x00, 0xD2 }, nullptr, false, false },
        { " 2.0e1\t", Bytes { 0x41, 0xA0, 0x00, 0x00 }, nullptr, false, true },
        // The bounds are inclusive.
        { "3.5", Bytes { 0x40, 0x60, 0x00, 0x00 }, nullptr, false, false },
        { "22.0", Bytes { 0x41, 0xB0, 0x00, 0x00 }, nullptr, false, false },
        { "4", Bytes { 0x40, 0x80, 0x00, 0x00 }, nullptr, true, false },
        // Refusals send nothing and leave "4mA Trim" on.
        { "3.49", std::nullopt, kOutOfRange, true, false },
        { "22.01", std::nullopt, kOutOfRange, true, false },
        { "-4", std::nullopt, kOutOfRange, true, false },
        { "", std::nullopt, kBlank, true, false },
        { "  \t ", std::nullopt, kBlank, true, false },
        { "abc", std::nullopt, kNotACurrent, true, false },
        { "4,0", std::nullopt, kNotACurrent, true, false },
        { "4mA", std::nullopt, kNotACurrent, true, false },
        // Not finite floats: never sent, and a NaN does not slip past the bounds.
        { "nan", std::nullopt, kNotACurrent, true, false },
        { "-nan", std::nullopt, kNotACurrent, true, false },
        { "inf", std::nullopt, kNotACurrent, true, false },
        { "1e39", std::nullopt, kNotACurrent, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        Reset();
        EnterFixed(c.text);

        ExpectSent(c.sent ? std::optional<int>(40) : std::nullopt, c.sent.value_or(Bytes {}));
        EXPECT_EQ(Messages(), c.line ? QStringList { c.line } : QStringList {});
        EXPECT_EQ(TrimButtons(), std::make_pair(c.dacZero, c.dacGain));
        EXPECT_TRUE(ui().BTN_FixCurrent->isEnabled());
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        if (c.sent) {
            EXPECT_TRUE(instrument->State().fixedCurrent);
            EXPECT_EQ(FloatToBytesBE(instrument->State().fixedCurrentMa),
                (std::array<std::uint8_t, 4> { (*c.sent)[0], (*c.sent)[1], (*c.sent)[2], (*c.sent)[3] }));
        }
    }
    EXPECT_TRUE(platform.dialogs.empty());
}

// The instrument refuses: the reason in words, the modules unlocked again and the trim buttons
// set from the entry all the same.
TEST_F(LoopTestTest, EnterFixedRefusedByTheInstrument)
{
    ConnectInUnit(kKPa);
    instrument->State().loopCurrentEnabled = false; // multidrop
    EnterFixed("20");
    ExpectSent(40, { 0x41, 0xA0, 0x00, 0x00 });
    EXPECT_EQ(Messages(), QStringList { "In multidrop mode." });
    EXPECT_EQ(TrimButtons(), std::make_pair(false, true));
    EXPECT_TRUE(ui().BTN_FixCurrent->isEnabled());
    EXPECT_FALSE(instrument->State().fixedCurrent);
}

TEST_F(LoopTestTest, DacTrimsCheckTheReadingAndReportTheOutcome)
{
    ConnectInUnit(kKPa);
    instrument->State().fixedCurrent = true;
    struct Case {
        bool gain; // "20mA Trim" (46), else "4mA Trim" (45)
        const char* text;
        std::optional<Bytes> sent;
        const char* line;
    };
    const char* const zeroOk = "4mA D/A trim succeed!";
    const char* const gainOk = "20 mA D/A trim succeed!";
    const Case cases[] = {
        { false, "4.012", Bytes { 0x40, 0x80, 0x62, 0x4E }, zeroOk },
        { false, "3.5", Bytes { 0x40, 0x60, 0x00, 0x00 }, zeroOk },
        { false, "4.5", Bytes { 0x40, 0x90, 0x00, 0x00 }, zeroOk },
        { false, "4.51", std::nullopt, kOutOfRange },
        { false, "3.49", std::nullopt, kOutOfRange },
        { false, "20", std::nullopt, kOutOfRange },
        { false, " ", std::nullopt, kBlank },
        { false, "four", std::nullopt, kNotACurrent },
        { false, "nan", std::nullopt, kNotACurrent },
        { false, "-inf", std::nullopt, kNotACurrent },
        { true, "19.5", Bytes { 0x41, 0x9C, 0x00, 0x00 }, gainOk },
        { true, "20.5", Bytes { 0x41, 0xA4, 0x00, 0x00 }, gainOk },
        { true, "19.49", std::nullopt, kOutOfRange },
        { true, "20.51", std::nullopt, kOutOfRange },
        { true, "4", std::nullopt, kOutOfRange },
        { true, "", std::nullopt, kBlank },
        { true, "x20", std::nullopt, kNotACurrent },
        { true, "NaN", std::nullopt, kNotACurrent },
        { true, "1e39", std::nullopt, kNotACurrent },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.gain ? "gain " : "zero ") << '"' << c.text << '"');
        SetText(ui().EDT_LoopCurrent, c.text);
        Reset();
        Press(c.gain ? ui().BTN_DACGain : ui().BTN_DACZero);

        ExpectSent(c.sent ? std::optional<int>(c.gain ? 46 : 45) : std::nullopt, c.sent.value_or(Bytes {}));
        EXPECT_EQ(Messages(), QStringList { c.line });
        if (c.sent) {
            const float stored = c.gain ? instrument->State().dacGainReadingMa : instrument->State().dacZeroReadingMa;
            EXPECT_EQ(stored, ParseSingle(c.text).value());
        }
        EXPECT_TRUE(ui().BTN_FixCurrent->isEnabled());
        // The trims themselves never switch the trim buttons.
        EXPECT_EQ(TrimButtons(), std::make_pair(false, false));
    }
}

TEST_F(LoopTestTest, DacTrimsRefusedByTheInstrument)
{
    struct Case {
        const char* state;
        void (*set)(TransmitterState&);
        const char* line;
    };
    const Case cases[] = {
        { "not fixed", [](TransmitterState& s) { s.fixedCurrent = false; }, "Not in proper current mode." },
        { "multidrop", [](TransmitterState& s) { s.loopCurrentEnabled = false; }, "In multidrop mode." },
        {
            "protected",
            [](TransmitterState& s) {
                s.fixedCurrent = true;
                s.writeProtected = true;
            },
            "In write protect mode.",
        },
    };
    ConnectInUnit(kKPa);
    SetText(ui().EDT_LoopCurrent, "4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        instrument->State() = TransmitterModel(config).State();
        c.set(instrument->State());
        for (QPushButton* trim : { ui().BTN_DACZero, ui().BTN_DACGain }) {
            SetText(ui().EDT_LoopCurrent, trim == ui().BTN_DACZero ? "4" : "20");
            Reset();
            Press(trim);
            EXPECT_EQ(instrument->Commands(), std::vector<int> { trim == ui().BTN_DACZero ? 45 : 46 });
            EXPECT_EQ(Messages(), QStringList { c.line });
            EXPECT_TRUE(ui().BTN_FixCurrent->isEnabled());
        }
    }
}

TEST_F(LoopTestTest, ExitFixedSendsZeroAndReportsOnlyARefusal)
{
    ConnectInUnit(kKPa);
    EnterFixed("4");
    SetText(ui().EDT_DataCurrent2, "not a current"); // not looked at
    Reset();
    Press(ui().BTN_ExitFixCurrent);
    ExpectSent(40, { 0x00, 0x00, 0x00, 0x00 });
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(instrument->State().fixedCurrent);
    EXPECT_EQ(TrimButtons(), std::make_pair(true, false));

    // A refusal is said in words: the output does not follow the process. A trim after the
    // exit still goes out and is refused.
    instrument->State().loopCurrentEnabled = false;
    Reset();
    Press(ui().BTN_ExitFixCurrent);
    ExpectSent(40, { 0x00, 0x00, 0x00, 0x00 });
    EXPECT_EQ(Messages(), QStringList { "In multidrop mode." });
    instrument->State().loopCurrentEnabled = true;
    SetText(ui().EDT_LoopCurrent, "4");
    Reset();
    QTest::mouseClick(ui().BTN_DACZero, Qt::LeftButton);
    EXPECT_EQ(instrument->Commands(), std::vector<int> { 45 });
    EXPECT_EQ(Messages(), QStringList { "Not in proper current mode." });
}

// "Exit" and "Close Comm" while this tool holds the output fixed ask once whether to return it
// to the process value: Yes sends the exit of fixed current and reports it, No leaves the
// output fixed and says so. Nothing is asked when the output is not this tool's to release.
TEST_F(LoopTestTest, ExitAndCloseCommOfferToReturnAFixedOutputToTheProcess)
{
    const QString question = kTipsCaption + u'|' + ReturnToProcessText(12.0f);
    const char* const followsAgain = "The loop current follows the process again.";
    const char* const staysFixed = "The loop current stays fixed at 12.000 mA.";
    struct Case {
        const char* name;
        bool exit; // "Exit", else "Close Comm"
        std::function<void()> after; // what happens after "Enter Fixed" 12 mA
        std::deque<bool> answers;
        bool asked;
        std::vector<int> commands;
        QStringList lines;
        bool fixedAfter; // the instrument's output
        bool closed; // the window (Exit) or the port (Close Comm)
    };
    const Case cases[] = {
        { "close, yes", false, {}, { true }, true, { 40 }, { followsAgain }, false, true },
        { "close, no", false, {}, { false }, true, {}, { staysFixed }, true, true },
        { "exit, yes", true, {}, { true }, true, { 40 }, { followsAgain }, false, true },
        { "exit, no", true, {}, { false }, true, {}, { staysFixed }, true, true },
        // Refused: the reason in words, and the window stays so it can be read.
        { "exit, yes, refused", true, [this] { instrument->State().refusedCommands[40] = 11; }, { true }, true, { 40 },
            { "In multidrop mode." }, true, false },
        { "close, yes, refused", false, [this] { instrument->State().refusedCommands[40] = 11; }, { true }, true,
            { 40 }, { "In multidrop mode." }, true, true },
        // Already released with "Exit Fixed": nothing to ask.
        { "exited", true, [this] { Press(ui().BTN_ExitFixCurrent); }, {}, false, {}, {}, false, true },
        // The port closed by a failed transaction: nothing can be sent, nothing is asked.
        { "link lost", true,
            [this] {
                ui().RepeatNumEdt->setText(QStringLiteral("1"));
                instrument->InjectFault(FaultKind::Silence);
                Press(ui().BTN_ReadRange);
                instrument->Line().ClearFaults();
            },
            {}, false, {}, {}, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectInUnit(kKPa);
        EnterFixed("12");
        ASSERT_TRUE(instrument->State().fixedCurrent);
        if (c.after)
            c.after();
        Reset();
        platform.dialogs.clear();
        platform.returnToProcessAnswers = c.answers;
        Press(c.exit ? ui().QuitBtn : ui().BTN_OpenCom);

        EXPECT_EQ(platform.dialogs, c.asked ? std::vector<QString> { question } : std::vector<QString> {});
        EXPECT_EQ(instrument->Commands(), c.commands);
        EXPECT_EQ(Messages(), c.lines);
        EXPECT_EQ(instrument->State().fixedCurrent, c.fixedAfter);
        if (c.exit) {
            EXPECT_EQ(window->isVisible(), !c.closed);
        } else {
            EXPECT_EQ(instrument->IsOpen(), !c.closed);
            EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
        }
        window.reset();
    }
}

// Asked again at the next "Exit" after a refusal, and "Enter Fixed" refused by the
// instrument leaves nothing to ask about.
TEST_F(LoopTestTest, ReturnToTheProcessIsOfferedUntilTheOutputIsReleased)
{
    ConnectInUnit(kKPa);
    instrument->State().loopCurrentEnabled = false; // multidrop: "Enter Fixed" is refused
    EnterFixed("12");
    instrument->State().loopCurrentEnabled = true;
    Press(ui().BTN_OpenCom);
    EXPECT_TRUE(platform.dialogs.empty());

    window.reset();
    ConnectInUnit(kKPa);
    EnterFixed("12");
    instrument->State().refusedCommands[40] = 32; // busy
    platform.returnToProcessAnswers = { true, true };
    Press(ui().QuitBtn);
    EXPECT_TRUE(window->isVisible());
    instrument->State().refusedCommands.clear();
    Reset();
    Press(ui().QuitBtn);
    EXPECT_EQ(platform.dialogs.size(), 2u);
    EXPECT_EQ(Messages(), QStringList { "The loop current follows the process again." });
    EXPECT_FALSE(instrument->State().fixedCurrent);
    EXPECT_FALSE(window->isVisible());

    // No reply to the release: the failure path closes the port and the window stays; the
    // next "Exit" has nothing it could send and asks nothing.
    window.reset();
    ConnectInUnit(kKPa);
    EnterFixed("12");
    ui().RepeatNumEdt->setText(QStringLiteral("1"));
    instrument->InjectFault(FaultKind::Silence);
    platform.returnToProcessAnswers = { true };
    Press(ui().QuitBtn);
    EXPECT_EQ(platform.dialogs,
        (std::vector<QString> {
            kTipsCaption + u'|' + ReturnToProcessText(12.0f), kTipsCaption + u'|' + kReconnectText }));
    EXPECT_FALSE(instrument->IsOpen());
    EXPECT_TRUE(window->isVisible());
    platform.dialogs.clear();
    Press(ui().QuitBtn);
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_FALSE(window->isVisible());
}

// A failed transaction locks the modules; the trim buttons keep their state through it.
TEST_F(LoopTestTest, SilentInstrumentTakesTheFailurePath)
{
    const std::pair<QPushButton * Ui::THart6Com::*, int> buttons[] = {
        { &Ui::THart6Com::BTN_FixCurrent, 40 },
        { &Ui::THart6Com::BTN_ExitFixCurrent, 40 },
        { &Ui::THart6Com::BTN_DACZero, 45 },
        { &Ui::THart6Com::BTN_DACGain, 46 },
    };
    for (const auto& [button, command] : buttons) {
        ConnectInUnit(kKPa);
        EnterFixed("20");
        SetText(ui().EDT_DataCurrent2, "4");
        SetText(ui().EDT_LoopCurrent, ui().*button == ui().BTN_DACZero ? "4" : "20");
        ExpectFailurePath(ui().*button, command);
        EXPECT_EQ(TrimButtons(), std::make_pair(false, true));
        window.reset();
    }
}

} // namespace
} // namespace lw::test
