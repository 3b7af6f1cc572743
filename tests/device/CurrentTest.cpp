// Alarm currents (commands 221 and 222), saturation currents and the pressure alert values
// (223 and 224) on the simulated transmitter.
#include "DeviceWindow.h"

namespace lw::test {
namespace {

// Drives the alarm-current and saturation-current reads and writes through the window's buttons
// against the simulated transmitter, and checks the log lines, the edits, the single request sent
// and the instrument's stored values. Each test connects once. Per case it primes the instrument
// state or the entries, calls Reset() so that SentData and NothingSent see only that press's
// request, then presses the button. Reads send an empty request and disable the matching Write
// button. A write that goes out also disables it, while a refused entry sends nothing and leaves
// it enabled.
class CurrentTest : public DeviceWindowTest { };

TEST_F(CurrentTest, AlarmCurrentsReadWithinTheirBoundsOnly)
{
    struct Case {
        float low, high;
        const char* lowShown; // nullptr: the edit keeps "old"
        const char* highShown;
        QStringList lines;
    };
    // Accepted bounds, read off these cases: low 3.5 to 8.0 mA and high 16.0 to 22.0 mA, both ends
    // included, so 3.4, 8.01, 15.99 and 23.0 fall outside. An out-of-range value is logged and
    // left unshown, low before high, yet the read still ends with its success line.
    const Case cases[] = {
        { 3.6f, 21.0f, "3.600", "21.000", { "Read alarm current success!" } },
        { 3.5f, 22.0f, "3.500", "22.000", { "Read alarm current success!" } },
        { 8.0f, 16.0f, "8.000", "16.000", { "Read alarm current success!" } },
        { 3.4f, 23.0f, nullptr, nullptr,
            { "Low alarm current out of range!", "High alarm current out of range!", "Read alarm current success!" } },
        { 8.01f, 15.99f, nullptr, nullptr,
            { "Low alarm current out of range!", "High alarm current out of range!", "Read alarm current success!" } },
        { 4.0f, 23.0f, "4.000", nullptr, { "High alarm current out of range!", "Read alarm current success!" } },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high);
        // Putting "old" in both edits shows which values the read wrote and which it refused.
        ui().EDT_LowAlarmCurrent->setText(QStringLiteral("old"));
        ui().EDT_HighAlarmCurrent->setText(QStringLiteral("old"));
        instrument->State().alarmLowMa = c.low;
        instrument->State().alarmHighMa = c.high;
        // Reset comes after the state is primed and before the press, so only the read's own
        // request is counted.
        Reset();
        Press(ui().BTN_ReadAlarmCurrrent);

        EXPECT_TRUE(SentData(221).empty());
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_EQ(ui().EDT_LowAlarmCurrent->text(), c.lowShown ? c.lowShown : "old");
        EXPECT_EQ(ui().EDT_HighAlarmCurrent->text(), c.highShown ? c.highShown : "old");
        EXPECT_FALSE(ui().BTN_WriteAlarmCurrrent->isEnabled());
    }
}

// One write of a current pair: the entries, and what goes out (empty: nothing).
struct PairCase {
    const char* low;
    const char* high;
    QStringList lines;
    const char* sentHex;
};

TEST_F(CurrentTest, AlarmCurrentWriteChecksHighBeforeLow)
{
    // The high entry is checked fully before the low one: with "abc" as the low entry, every high
    // failure is the one reported. Surrounding blanks are ignored, and a blank-only entry counts
    // as empty. A comma decimal, "nan" and "1e39", which a float cannot hold, are incorrect rather
    // than out of range. The sent data is the low value's four bytes, then the high value's.
    const PairCase cases[] = {
        { "3.5", "16", { "Set alarm current ok!" }, "4060000041800000" },
        { "8", "22", { "Set alarm current ok!" }, "4100000041b00000" },
        { " 3.8 ", "20.5", { "Set alarm current ok!" }, "4073333341a40000" },
        { "abc", "15.999", { "High alarm current out of range!" }, "" },
        { "abc", "22.01", { "High alarm current out of range!" }, "" },
        { "abc", "", { "Please enter data!" }, "" },
        { "abc", " \t", { "Please enter data!" }, "" },
        { "abc", "2O", { "High alarm current incorrect!" }, "" },
        { "abc", "nan", { "High alarm current incorrect!" }, "" },
        { "4", "1e39", { "High alarm current incorrect!" }, "" },
        { "", "20", { "Please enter data!" }, "" },
        { "4,5", "20", { "Low alarm current incorrect!" }, "" },
        { "3.49", "20", { "Low alarm current out of range!" }, "" },
        { "8.001", "20", { "Low alarm current out of range!" }, "" },
    };
    Connect();
    for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high);
        ui().EDT_LowAlarmCurrent->setText(QString::fromUtf8(c.low));
        ui().EDT_HighAlarmCurrent->setText(QString::fromUtf8(c.high));
        // Changing the entries must enable Write again, since a case that sends disables it for
        // the next one.
        ASSERT_TRUE(ui().BTN_WriteAlarmCurrrent->isEnabled());
        Reset();
        Press(ui().BTN_WriteAlarmCurrrent);

        EXPECT_EQ(MessageLines(), c.lines);
        const bool sent = *c.sentHex != '\0';
        if (sent)
            EXPECT_EQ(SentData(222), FromHex(c.sentHex));
        else
            EXPECT_TRUE(NothingSent());
        EXPECT_EQ(ui().BTN_WriteAlarmCurrrent->isEnabled(), !sent);
    }
    // The last accepted pair was " 3.8 " and "20.5", so every refused case after it left the
    // instrument's values untouched.
    EXPECT_FLOAT_EQ(instrument->State().alarmLowMa, 3.8f);
    EXPECT_FLOAT_EQ(instrument->State().alarmHighMa, 20.5f);
}

TEST_F(CurrentTest, SaturationCurrentWriteChecksLowBeforeHigh)
{
    // Here the low entry is checked first, so a bad low value is reported and the high entry "x"
    // is never looked at. The low bound is 3.6 rather than 3.5: 3.59 is out, and "inf" counts as
    // incorrect.
    const PairCase cases[] = {
        { "3.6", "16", { "饱和电流写入成功!!" }, "4066666641800000" },
        { "3.8", "20.5", { "饱和电流写入成功!!" }, "4073333341a40000" },
        { "3.59", "x", { "低点饱和电流超范围!" }, "" },
        { "8.01", "x", { "低点饱和电流超范围!" }, "" },
        { "", "x", { "请输入低点饱和电流!" }, "" },
        { "a", "x", { "低点饱和电流不正确!" }, "" },
        { "inf", "x", { "低点饱和电流不正确!" }, "" },
        { "4", "", { "请输入高点饱和电流!" }, "" },
        { "4", "b", { "高点饱和电流不正确!" }, "" },
        { "4", "15.9", { "高点饱和电流超范围!" }, "" },
        { "4", "22.5", { "高点饱和电流超范围!" }, "" },
    };
    Connect();
    for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high);
        ui().EDT_LowSaCurrent->setText(QString::fromUtf8(c.low));
        ui().EDT_HighSaCurrent->setText(QString::fromUtf8(c.high));
        ASSERT_TRUE(ui().BTN_WriteSaCurrent->isEnabled());
        Reset();
        QTest::mouseClick(ui().BTN_WriteSaCurrent, Qt::LeftButton);

        EXPECT_EQ(MessageLines(), c.lines);
        const bool sent = *c.sentHex != '\0';
        if (sent)
            EXPECT_EQ(SentData(224), FromHex(c.sentHex));
        else
            EXPECT_TRUE(NothingSent());
        EXPECT_EQ(ui().BTN_WriteSaCurrent->isEnabled(), !sent);
    }
    EXPECT_FLOAT_EQ(instrument->State().saturationLowMa, 3.8f);
    EXPECT_FLOAT_EQ(instrument->State().saturationHighMa, 20.5f);
}

TEST_F(CurrentTest, SaturationReadShowsCurrentsAndAlertValues)
{
    struct Case {
        float low, high;
        double lowAlertKPa, highAlertKPa;
        const char* lowShown; // nullptr: the edit keeps "old"
        const char* highShown;
        QStringList lines;
    };
    // The alert values are shown even when both currents are refused, in kPa with four decimals.
    // Negative and zero alert values are shown as they are.
    const Case cases[] = {
        { 3.8f, 20.5f, 12.5, 1000.0, "3.800", "20.500", { "Read saturation Current/PV ok!" } },
        { 3.6f, 16.0f, -100.0, 0.0, "3.600", "16.000", { "Read saturation Current/PV ok!" } },
        { 3.59f, 22.01f, 12.5, 1000.0, nullptr, nullptr,
            { "Low point out of range!", "High point out of range!", "Read saturation Current/PV ok!" } },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high);
        auto& s = instrument->State();
        s.saturationLowMa = c.low;
        s.saturationHighMa = c.high;
        s.lowAlert = c.lowAlertKPa;
        s.highAlert = c.highAlertKPa;
        ui().EDT_LowSaCurrent->setText(QStringLiteral("old"));
        ui().EDT_HighSaCurrent->setText(QStringLiteral("old"));
        Reset();
        QTest::mouseClick(ui().BTN_ReadSaCurrent, Qt::LeftButton);

        EXPECT_TRUE(SentData(223).empty());
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_EQ(ui().EDT_LowSaCurrent->text(), c.lowShown ? c.lowShown : "old");
        EXPECT_EQ(ui().EDT_HighSaCurrent->text(), c.highShown ? c.highShown : "old");
        EXPECT_EQ(ui().EDT_PressLowAlert->text(), QString::asprintf("%.4fkPa", c.lowAlertKPa));
        EXPECT_EQ(ui().EDT_PressHighAlert->text(), QString::asprintf("%.4fkPa", c.highAlertKPa));
        EXPECT_FALSE(ui().BTN_WriteSaCurrent->isEnabled());
    }
    // Spells out one formatted value literally, so the check does not rest only on the asprintf
    // format that the loop compares with.
    EXPECT_EQ(ui().EDT_PressLowAlert->text(), "12.5000kPa");
}

TEST_F(CurrentTest, SaturationReadWithAnUnknownUnitLeavesTheAlertValues)
{
    Connect();
    instrument->State().pvUnit = 0; // in no unit table
    ui().EDT_PressLowAlert->setText(QStringLiteral("a"));
    ui().EDT_PressHighAlert->setText(QStringLiteral("b"));
    Reset();
    QTest::mouseClick(ui().BTN_ReadSaCurrent, Qt::LeftButton);

    EXPECT_EQ(MessageLines(), QStringList { "Invalid unit code!" });
    EXPECT_EQ(ui().EDT_LowSaCurrent->text(), "3.800");
    EXPECT_EQ(ui().EDT_HighSaCurrent->text(), "20.500");
    EXPECT_EQ(ui().EDT_PressLowAlert->text(), "a");
    EXPECT_EQ(ui().EDT_PressHighAlert->text(), "b");
    // Showing the currents enabled Write; the read stopped before disabling it.
    EXPECT_TRUE(ui().BTN_WriteSaCurrent->isEnabled());
}

} // namespace
} // namespace lw::test
