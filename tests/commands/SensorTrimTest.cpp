// "Module6-Sensor Trim" on the simulated transmitter: the trim-point read (command 128), the
// lower and upper sensor trims (131, 130) and the zero shift (43).
#include "CalibrationWindow.h"

namespace lw::test {
namespace {

constexpr std::uint8_t kBar = 7, kKPa = 12, kForeignUnit = 0xFA;

class SensorTrimTest : public CalibrationTest { };

TEST_F(SensorTrimTest, TrimsSendTheAppliedPressureInTheUnitLastRecognised)
{
    config.sensorUpperLimit = 20000.0; // kPa
    struct Case {
        std::uint8_t instrumentUnit;
        bool upper; // "Up. Sensor Trim" (130), else "Lo. Sensor Trim" (131)
        double pressure; // kPa applied, as the sensor reads it before the trim
        const char* text;
        Bytes data;
        double trimmedKPa; // the point the instrument stores
    };
    const Case cases[] = {
        { kKPa, false, 0.2, "0", { 0x0C, 0x00, 0x00, 0x00, 0x00 }, 0.0 },
        { kBar, true, 10000.0, "100", { 0x07, 0x42, 0xC8, 0x00, 0x00 }, 10000.0 },
        { kKPa, false, -1.0, " -1.5e0 ", { 0x0C, 0xBF, 0xC0, 0x00, 0x00 }, -1.5 },
        // No unit recognised yet: the first table entry, inH2O.
        { kForeignUnit, true, 5000.0, "20000", { 0x01, 0x46, 0x9C, 0x40, 0x00 }, 4972.836 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        config.pressure = c.pressure;
        ConnectInUnit(c.instrumentUnit);
        QLineEdit* edit = c.upper ? ui().EDT_DataHigher : ui().EDT_DataLower;
        SetText(edit, c.text);
        Press(c.upper ? ui().BTN_TrimHigher : ui().BTN_TrimLower);

        ExpectSent(c.upper ? 130 : 131, c.data);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'/').toStdString();
        const auto& s = instrument->State();
        EXPECT_NEAR(c.upper ? s.upperTrimValue : s.lowerTrimValue, c.trimmedKPa, 0.01);
        EXPECT_DOUBLE_EQ(c.upper ? s.upperTrimRaw : s.lowerTrimRaw, c.pressure);
        // Nothing is read back.
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        window.reset();
    }
}

TEST_F(SensorTrimTest, TrimsRefusedByTheInstrumentAreReportedInWords)
{
    // Sensor -100..1000 kPa.
    struct Case {
        bool upper;
        const char* text;
        bool writeProtected;
        const char* line;
    };
    const Case cases[] = {
        { true, "2000", false, "Passed parameter too large." },
        { false, "-500", false, "Passed parameter too small." },
        { true, "25", true, "In write protect mode." },
    };
    ConnectInUnit(kKPa);
    const TransmitterState before = instrument->State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        instrument->State().writeProtected = c.writeProtected;
        SetText(c.upper ? ui().EDT_DataHigher : ui().EDT_DataLower, c.text);
        Reset();
        Press(c.upper ? ui().BTN_TrimHigher : ui().BTN_TrimLower);

        EXPECT_EQ(instrument->Commands(), std::vector<int> { c.upper ? 130 : 131 });
        EXPECT_EQ(Messages(), QStringList { c.line });
        EXPECT_EQ(instrument->State().upperTrimValue, before.upperTrimValue);
        EXPECT_EQ(instrument->State().lowerTrimValue, before.lowerTrimValue);
    }
}

// Text that is not a finite single-precision number never reaches the instrument.
TEST_F(SensorTrimTest, TrimsRefuseWhatIsNotANumber)
{
    ConnectInUnit(kKPa);
    for (const bool upper : { false, true }) {
        for (const char* text : { "", "abc", "1,5", "nan", "-nan", "inf", "1e39", "-3.5e38" }) {
            SCOPED_TRACE(testing::Message() << (upper ? "upper " : "lower ") << '"' << text << '"');
            SetText(upper ? ui().EDT_DataHigher : ui().EDT_DataLower, text);
            Reset();
            platform.dialogs.clear();
            Press(upper ? ui().BTN_TrimHigher : ui().BTN_TrimLower);

            ExpectSent(std::nullopt);
            EXPECT_EQ(platform.dialogs, std::vector<QString> { ConversionError(text) });
            EXPECT_TRUE(Messages().isEmpty());
        }
    }
}

TEST_F(SensorTrimTest, ReadAdjustValueShowsThePointsAndSetsTheUnitSent)
{
    ConnectInUnit(kBar);
    auto& s = instrument->State();
    s.pvUnit = kKPa;
    s.upperTrimValue = 100.0;
    s.lowerTrimValue = -5.0;
    Press(ui().BTN_ReadTrimValue);
    ExpectSent(128);
    EXPECT_EQ(ui().EDT_DataUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataHigher->text(), QStringLiteral("+1.0000e+02"));
    EXPECT_EQ(ui().EDT_DataLower->text(), QStringLiteral("-5.0000e+00"));
    EXPECT_TRUE(Messages().isEmpty());

    // The trims now go out in kPa, as shown with their points; the range stays in the bar it
    // was read and is shown in.
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("bar"));
    Reset();
    Press(ui().BTN_SetRange);
    Press(ui().BTN_TrimLower);
    auto requests = instrument->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].data.front(), kBar);
    EXPECT_EQ(requests[1].data, (Bytes { kKPa, 0xC0, 0xA0, 0x00, 0x00 }));

    // A unit outside the table: one line; the edits and the unit sent stay.
    s.pvUnit = kForeignUnit;
    s.upperTrimValue = 300.0;
    Reset();
    Press(ui().BTN_ReadTrimValue);
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("单位代码不正确!") });
    EXPECT_EQ(ui().EDT_DataUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataHigher->text(), QStringLiteral("+1.0000e+02"));
    Reset();
    Press(ui().BTN_TrimHigher);
    requests = instrument->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data.front(), kKPa);
}

// Once the trim points were read, a trim goes out in the unit shown with them, whatever unit a
// later reply brought; a unit typed over it is the unit shown, and text that names no unit
// sends nothing. A point left as read goes out unrounded.
TEST_F(SensorTrimTest, TrimsSendTheUnitShownWithThePoints)
{
    struct Case {
        const char* unitShown; // nullptr: as read (kPa)
        const char* lower; // nullptr: left as read (+1.2346e+01)
        std::optional<Bytes> sent;
        const char* line; // nullptr: none
    };
    const Case cases[] = {
        { nullptr, "0", Bytes { kKPa, 0x00, 0x00, 0x00, 0x00 }, nullptr },
        { nullptr, nullptr, Bytes { kKPa, 0x41, 0x45, 0x87, 0x94 }, nullptr }, // 12.3456
        { "bar", "0", Bytes { kBar, 0x00, 0x00, 0x00, 0x00 }, nullptr },
        { " PSI ", "0", Bytes { 6, 0x00, 0x00, 0x00, 0x00 }, nullptr },
        { "furlong", "0", std::nullopt, "Unknown trim unit!" },
    };
    ConnectInUnit(kKPa);
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << (c.unitShown ? c.unitShown : "as read") << " / " << (c.lower ? c.lower : "as read"));
        auto& s = instrument->State();
        s.pvUnit = kKPa;
        s.lowerTrimValue = 12.3456;
        Press(ui().BTN_ReadTrimValue);
        ASSERT_EQ(ui().EDT_DataLower->text(), QStringLiteral("+1.2346e+01"));
        // The instrument's unit changes to bar and a unit read recognises it.
        s.pvUnit = kBar;
        Press(ui().BTN_ReadUnit);
        ASSERT_EQ(link().CurrentUnitIndex(), 6u);
        s.pvUnit = kKPa;
        if (c.unitShown)
            SetText(ui().EDT_DataUnit, c.unitShown);
        if (c.lower)
            SetText(ui().EDT_DataLower, c.lower);
        Reset();
        Press(ui().BTN_TrimLower);

        ExpectSent(c.sent ? std::optional<int>(131) : std::nullopt, c.sent.value_or(Bytes {}));
        if (c.line) {
            EXPECT_EQ(Messages(), QStringList { c.line });
        }
        s = TransmitterModel(config).State(); // the factory trim again
    }
}

TEST_F(SensorTrimTest, ShiftZeroMakesTheAppliedPressureZero)
{
    struct Case {
        double pressure; // kPa applied
        bool writeProtected;
        QStringList lines;
        double lowerTrimValue; // afterwards, from 0
    };
    // A zero shift may move the reading by a tenth of the sensor's 1100 kPa.
    const Case cases[] = {
        { 25.0, false, {}, -25.0 },
        { -100.0, false, {}, 100.0 },
        { 200.0, false, { "Applied process too high." }, 0.0 },
        { -150.0, false, { "Applied process too low." }, 0.0 },
        { 25.0, true, { "In write protect mode." }, 0.0 },
    };
    config.sensorLowerLimit = -200.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        config.pressure = c.pressure;
        ConnectInUnit(kKPa);
        instrument->State().writeProtected = c.writeProtected;
        Press(ui().BTN_ShiftZero);

        ExpectSent(43);
        EXPECT_EQ(Messages(), c.lines);
        EXPECT_DOUBLE_EQ(instrument->State().lowerTrimValue, c.lowerTrimValue);
        window.reset();
    }
}

TEST_F(SensorTrimTest, SilentInstrumentTakesTheFailurePath)
{
    const std::pair<QPushButton * Ui::THart6Com::*, int> buttons[] = {
        { &Ui::THart6Com::BTN_ReadTrimValue, 128 },
        { &Ui::THart6Com::BTN_TrimLower, 131 },
        { &Ui::THart6Com::BTN_TrimHigher, 130 },
        { &Ui::THart6Com::BTN_ShiftZero, 43 },
    };
    for (const auto& [button, command] : buttons) {
        ConnectInUnit(kKPa);
        SetText(ui().EDT_DataLower, "0");
        SetText(ui().EDT_DataHigher, "100");
        ExpectFailurePath(ui().*button, command);
        EXPECT_EQ(ui().EDT_DataHigher->text(), QStringLiteral("100"));
        EXPECT_TRUE(ui().EDT_DataUnit->text().isEmpty());
        window.reset();
    }
}

} // namespace
} // namespace lw::test
