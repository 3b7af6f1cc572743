// "Module5-Range Setting" on the simulated transmitter: reading the range, writing both values
// (command 35) and taking the applied pressure as a range value (commands 36 and 37).
#include "CalibrationWindow.h"

#include "CommandContext.h"
#include "MonitorModule.h"

#include <QComboBox>
#include <QLocale>

#include <functional>

namespace lw::test {
namespace {

constexpr std::uint8_t kBar = 7, kKPa = 12, kForeignUnit = 0xFA;

class RangeTest : public CalibrationTest { };

// Stops "Auto Read" once it has completed a cycle.
class StopAfterOneCycle : public AutoReadObserver {
public:
    explicit StopAfterOneCycle(THart6Com& window)
        : window_(window)
    {
        window_.Context().AddAutoReadObserver(*this);
    }
    ~StopAfterOneCycle() override { window_.Context().RemoveAutoReadObserver(*this); }
    void CycleCompleted(const AutoReadCycle&) override { window_.Monitor().StopAutoRead(); }

private:
    THart6Com& window_;
};

TEST_F(RangeTest, SetRangeSendsBothValuesInTheUnitLastRecognised)
{
    config.sensorUpperLimit = 20000.0; // kPa: 100 bar is within the sensor
    // Entries are read with the decimal point whatever the user's locale.
    struct GermanLocale {
        QLocale previous;
        GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
        ~GermanLocale() { QLocale::setDefault(previous); }
    } german;
    struct Case {
        std::uint8_t instrumentUnit;
        const char* upper;
        const char* lower;
        Bytes data;
        double upperKPa, lowerKPa; // as the instrument stores them
    };
    const Case cases[] = {
        { kBar, "100", "0", { 0x07, 0x42, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, 10000.0, 0.0 },
        // No unit recognised yet: the first table entry, inH2O.
        { kForeignUnit, "100", "0", { 0x01, 0x42, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, 24.864, 0.0 },
        { kKPa, " 12.5 ", "-2.5e1", { 0x0C, 0x41, 0x48, 0x00, 0x00, 0xC1, 0xC8, 0x00, 0x00 }, 12.5, -25.0 },
        // A reversed range is the instrument's to judge.
        { kKPa, "+0", "1.0E+2", { 0x0C, 0x00, 0x00, 0x00, 0x00, 0x42, 0xC8, 0x00, 0x00 }, 0.0, 100.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upper << " / " << c.lower);
        ConnectInUnit(c.instrumentUnit);
        SetText(ui().EDT_RangeUpperLimit, c.upper);
        SetText(ui().EDT_RangeLowerLimit, c.lower);
        Press(ui().BTN_SetRange);

        ExpectSent(35, c.data);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'/').toStdString();
        EXPECT_NEAR(instrument->State().upperRange, c.upperKPa, 0.01);
        EXPECT_NEAR(instrument->State().lowerRange, c.lowerKPa, 0.01);
        // Nothing is read back.
        EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QString::fromUtf8(c.upper));
        EXPECT_TRUE(platform.dialogs.empty());
        window.reset();
    }
}

TEST_F(RangeTest, SetRangeRefusedByTheInstrumentIsReportedInWords)
{
    // Sensor -100..1000 kPa, minimum span 10 kPa.
    struct Case {
        const char* upper;
        const char* lower;
        const char* line;
    };
    const Case cases[] = {
        { "2000", "0", "Upper range value too high." }, { "-500", "0", "Upper range value too low." },
        { "100", "2000", "Lower range value too high." }, { "100", "-500", "Lower range value too low." },
        { "2000", "-500", "Both range values out of limit." }, { "100", "95", "Span too small." },
        { "50", "50", "Unknown error!" }, // code 29 has no words for command 35
    };
    ConnectInUnit(kKPa);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upper << " / " << c.lower);
        SetText(ui().EDT_RangeUpperLimit, c.upper);
        SetText(ui().EDT_RangeLowerLimit, c.lower);
        Reset();
        Press(ui().BTN_SetRange);

        EXPECT_EQ(instrument->Commands(), std::vector<int> { 35 });
        EXPECT_EQ(Messages(), QStringList { c.line });
        EXPECT_EQ(instrument->State().upperRange, 100.0);
        EXPECT_EQ(instrument->State().lowerRange, 0.0);
        EXPECT_TRUE(ui().BTN_SetRange->isEnabled());
    }
    instrument->State().writeProtected = true;
    SetText(ui().EDT_RangeUpperLimit, "50");
    SetText(ui().EDT_RangeLowerLimit, "0");
    Reset();
    Press(ui().BTN_SetRange);
    EXPECT_EQ(Messages(), QStringList { "In write protect mode." });
}

// Text that is not a finite single-precision number never reaches the instrument: the
// standard conversion error, nothing sent, nothing logged. The lower value is converted only
// after the upper one was.
TEST_F(RangeTest, SetRangeRefusesWhatIsNotANumber)
{
    struct Case {
        const char* upper;
        const char* lower;
        const char* refused;
    };
    const Case cases[] = {
        { "abc", "0", "abc" },
        { "", "0", "" },
        { "   ", "0", "   " },
        { "100", "x1", "x1" },
        { "1,5", "0", "1,5" },
        { "0x10", "0", "0x10" },
        { "nan", "0", "nan" },
        { "100", "-inf", "-inf" },
        { "inf", "0", "inf" },
        { "1e39", "0", "1e39" },
        { "100", "-1e39", "-1e39" },
        { "abc", "xyz", "abc" },
    };
    ConnectInUnit(kKPa);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.upper << "\" / \"" << c.lower << '"');
        SetText(ui().EDT_RangeUpperLimit, c.upper);
        SetText(ui().EDT_RangeLowerLimit, c.lower);
        Reset();
        platform.dialogs.clear();
        Press(ui().BTN_SetRange);

        ExpectSent(std::nullopt);
        EXPECT_EQ(platform.dialogs, std::vector<QString> { ConversionError(c.refused) });
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_TRUE(ui().BTN_SetRange->isEnabled());
    }
}

TEST_F(RangeTest, ReadRangeShowsTheRangeAndMakesItsUnitTheOneSetRangeSends)
{
    ConnectInUnit(kKPa);
    instrument->State().upperRange = 100.0;
    instrument->State().lowerRange = -20.0;
    SetText(ui().EDT_RangeUpperLimit, "x");
    SetText(ui().EDT_RangeLowerLimit, "y");
    Reset();
    Press(ui().BTN_ReadRange);
    ExpectSent(15);
    EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+1.0000e+02"));
    EXPECT_EQ(ui().EDT_RangeLowerLimit->text(), QStringLiteral("-2.0000e+01"));
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("kPa"));
    EXPECT_TRUE(Messages().isEmpty());

    // The instrument changes its unit: the range shows in bar and is written back in bar.
    instrument->State().pvUnit = kBar;
    Press(ui().BTN_ReadRange);
    EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+1.0000e+00"));
    EXPECT_EQ(ui().EDT_RangeLowerLimit->text(), QStringLiteral("-2.0000e-01"));
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("bar"));
    Reset();
    Press(ui().BTN_SetRange);
    ExpectSent(35, { 0x07, 0x3F, 0x80, 0x00, 0x00, 0xBE, 0x4C, 0xCC, 0xCD });

    // A unit outside the table: one line, the edits and the unit sent stay as they were.
    instrument->State().pvUnit = kForeignUnit;
    Reset();
    Press(ui().BTN_ReadRange);
    EXPECT_EQ(Messages(), QStringList { "Unit incorrect!" });
    EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+1.0000e+00"));
    EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("bar"));
    Reset();
    Press(ui().BTN_SetRange);
    ASSERT_EQ(instrument->Requests().size(), 1u);
    EXPECT_EQ(instrument->Requests()[0].data.front(), kBar);
}

// Another unit recognised in a later reply does not change the unit "Set Range" sends: the
// range goes out in the unit it was read and is shown in.
TEST_F(RangeTest, SetRangeSendsTheUnitTheRangeIsShownIn)
{
    struct Case {
        const char* name;
        std::function<void()> bringBar; // a reply in bar recognised after the range read
    };
    const Case cases[] = {
        { "unit written and read",
            [this] {
                Press(ui().BTN_ReadUnit);
                ui().COMBO_Unit->setCurrentIndex(6); // bar
                Press(ui().BTN_SetUnit);
                Press(ui().BTN_ReadUnit);
            } },
        { "auto read",
            [this] {
                instrument->State().pvUnit = kBar;
                StopAfterOneCycle stop(*window);
                Press(ui().BTN_AutoRead);
            } },
        { "trim points read",
            [this] {
                instrument->State().pvUnit = kBar;
                Press(ui().BTN_ReadTrimValue);
            } },
        { "saturation read",
            [this] {
                instrument->State().pvUnit = kBar;
                Press(ui().BTN_ReadSaCurrent);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectInUnit(kKPa);
        c.bringBar();
        ASSERT_EQ(link().CurrentUnitIndex(), 6u);
        EXPECT_EQ(ui().EDT_RangeUnit->text(), QStringLiteral("kPa"));
        SetText(ui().EDT_RangeUpperLimit, "50");
        SetText(ui().EDT_RangeLowerLimit, "0");
        Reset();
        Press(ui().BTN_SetRange);

        ExpectSent(35, { kKPa, 0x42, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 });
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'/').toStdString();
        EXPECT_DOUBLE_EQ(instrument->State().upperRange, 50.0);
        window.reset();
    }
}

// A value left as read goes out as read, not as its five-digit print; an edited one as typed.
TEST_F(RangeTest, SetRangeSendsAValueLeftAsReadUnrounded)
{
    struct Case {
        const char* upper; // nullptr: left as read (+1.2346e+02)
        Bytes upperBytes;
    };
    const Case cases[] = {
        { nullptr, { 0x42, 0xF6, 0xE9, 0x79 } }, // 123.456
        { "123.46", { 0x42, 0xF6, 0xEB, 0x85 } },
        { "+1.2346e+02 ", { 0x42, 0xF6, 0xEB, 0x85 } }, // edited: a blank added
    };
    ConnectInUnit(kKPa);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper ? c.upper : "as read");
        instrument->State().upperRange = 123.456;
        instrument->State().lowerRange = 0.0;
        Press(ui().BTN_ReadRange);
        ASSERT_EQ(ui().EDT_RangeUpperLimit->text(), QStringLiteral("+1.2346e+02"));
        if (c.upper)
            SetText(ui().EDT_RangeUpperLimit, c.upper);
        SetText(ui().EDT_RangeLowerLimit, "-10");
        Reset();
        Press(ui().BTN_SetRange);

        Bytes data { kKPa };
        data.insert(data.end(), c.upperBytes.begin(), c.upperBytes.end());
        data.insert(data.end(), { 0xC1, 0x20, 0x00, 0x00 });
        ExpectSent(35, data);
    }
}

TEST_F(RangeTest, ApplyZeroAndSpanTakeTheAppliedPressure)
{
    struct Case {
        bool span; // "Apply 100%" (36), else "Apply 0%" (37)
        double pressure; // kPa applied
        bool writeProtected;
        QStringList lines;
        double upper, lower; // the instrument's range afterwards (from 0..100)
    };
    const Case cases[] = {
        { false, 25.0, false, {}, 125.0, 25.0 },
        // The span is kept and the upper value pushed beyond the sensor: done, with a warning.
        { false, 950.0, false, { "New lower range value pushed." }, 1050.0, 950.0 },
        { false, 2000.0, false, { "Applied process too high." }, 100.0, 0.0 },
        { false, -200.0, false, { "Applied process too low." }, 100.0, 0.0 },
        { false, 25.0, true, { "In write protect mode." }, 100.0, 0.0 },
        { true, 60.0, false, {}, 60.0, 0.0 },
        { true, 2000.0, false, { "Applied process too high." }, 100.0, 0.0 },
        { true, -200.0, false, { "Applied process too low." }, 100.0, 0.0 },
        { true, 5.0, false, { "Span too small." }, 100.0, 0.0 },
        { true, 0.0, false, { "Invalid span." }, 100.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.span ? "span " : "zero ") << c.pressure);
        config.pressure = c.pressure;
        ConnectInUnit(kKPa);
        instrument->State().writeProtected = c.writeProtected;
        const QString upperShown = ui().EDT_RangeUpperLimit->text();
        Press(c.span ? ui().BTN_PushSpan : ui().BTN_PushZero);

        ExpectSent(c.span ? 36 : 37);
        EXPECT_EQ(Messages(), c.lines);
        EXPECT_NEAR(instrument->State().upperRange, c.upper, 1e-6);
        EXPECT_NEAR(instrument->State().lowerRange, c.lower, 1e-6);
        // The range is not read back.
        EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), upperShown);
        EXPECT_TRUE(ui().BTN_ReadRange->isEnabled());
        window.reset();
    }
}

TEST_F(RangeTest, SilentInstrumentTakesTheFailurePath)
{
    const std::pair<QPushButton * Ui::THart6Com::*, int> buttons[] = {
        { &Ui::THart6Com::BTN_ReadRange, 15 },
        { &Ui::THart6Com::BTN_SetRange, 35 },
        { &Ui::THart6Com::BTN_PushZero, 37 },
        { &Ui::THart6Com::BTN_PushSpan, 36 },
    };
    for (const auto& [button, command] : buttons) {
        ConnectInUnit(kKPa);
        const QString upperShown = ui().EDT_RangeUpperLimit->text();
        ExpectFailurePath(ui().*button, command);
        EXPECT_EQ(ui().EDT_RangeUpperLimit->text(), upperShown);
        window.reset();
    }
}

} // namespace
} // namespace lw::test
