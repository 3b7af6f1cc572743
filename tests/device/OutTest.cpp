// The OUT value, unit and range (commands 214 and 215) and the low cutoff (218 and 219) on the
// simulated transmitter.
#include "DeviceWindow.h"

namespace lw::test {
namespace {

// Exercises the OUT range read and write and the low-cutoff read and write through the window,
// checking log lines, shown text, the unit list's row and the bytes of the single request. Reads
// send an empty request and disable the matching Write button. A write disables it only once the
// request has gone out. The final state checks confirm that only accepted writes reach the
// instrument.
class OutTest : public DeviceWindowTest { };

// Rows of the unit list used by the cases. The write sends the chosen row's unit code as its first
// byte.
constexpr int kM3hRow = 2; // " m3/h", code 19
constexpr int kM3Row = 13; // "   m3", code 43

TEST_F(OutTest, ReadShowsValueUnitAndRange)
{
    struct Case {
        std::uint8_t unit;
        float lower, upper;
        int selected; // the list's row afterwards
        const char* value;
        const char* lrv;
        const char* urv;
        QStringList lines;
    };
    // A lower and an upper value that are equal, both zero or both 7.5, still fill the edits but
    // add "Invalid OUT value!" after the success line.
    const Case cases[] = {
        // 25 kPa on a 0..100 kPa range: 25 % of the OUT range.
        { 19, 0.0f, 100.0f, kM3hRow, "25.0000", "0.0000", "100.0000", { "Read OUT value ok!" } },
        { 97, -10.0f, 30.0f, 36, "0.0000", "-10.0000", "30.0000", { "Read OUT value ok!" } },
        // A unit in no row leaves the list as it was, without a word.
        { 0, 0.0f, 100.0f, 5, "25.0000", "0.0000", "100.0000", { "Read OUT value ok!" } },
        { 19, 0.0f, 0.0f, kM3hRow, "0.0000", "0.0000", "0.0000", { "Read OUT value ok!", "Invalid OUT value!" } },
        { 19, 7.5f, 7.5f, kM3hRow, "7.5000", "7.5000", "7.5000", { "Read OUT value ok!", "Invalid OUT value!" } },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int { c.unit } << " " << c.lower << ".." << c.upper);
        auto& s = instrument->State();
        s.outUnit = c.unit;
        s.outLower = c.lower;
        s.outUpper = c.upper;
        // Setting row 5 before each read shows whether the read moved the list; the unit 0 case
        // expects it still at 5.
        ui().COMBO_OutUnit->setCurrentIndex(5);
        Reset();
        QTest::mouseClick(ui().BTN_ReadOutRange, Qt::LeftButton);

        EXPECT_TRUE(SentData(214).empty());
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_EQ(ui().COMBO_OutUnit->currentIndex(), c.selected);
        EXPECT_EQ(ui().EDT_OutValue->text(), c.value);
        EXPECT_EQ(ui().EDT_OutLRV->text(), c.lrv);
        EXPECT_EQ(ui().EDT_OutURV->text(), c.urv);
        EXPECT_FALSE(ui().BTN_WriteOutRange->isEnabled());
    }
}

TEST_F(OutTest, WriteSendsUnitLowerAndUpper)
{
    struct Case {
        int row; // -1: none chosen
        const char* typed; // text typed over the list, or nullptr
        const char* lrv;
        const char* urv;
        QStringList lines;
        const char* sentHex; // empty: nothing sent
    };
    // The sent data is the unit code byte followed by the lower and upper values, four bytes each:
    // 0x2b is code 43 for kM3Row and 0x13 is code 19 for kM3hRow. The upper entry is checked
    // before the lower, and the unit is checked only after both values pass. Text typed over the
    // list counts as no unit, even with a row chosen.
    const Case cases[] = {
        { kM3Row, nullptr, "0", "100", { "Set OUT range ok!" }, "2b0000000042c80000" },
        // No order or range check between the two values.
        { kM3Row, nullptr, "100", "0", { "Set OUT range ok!" }, "2b42c8000000000000" },
        { kM3hRow, nullptr, " -1.5 ", "1e3", { "Set OUT range ok!" }, "13bfc00000447a0000" },
        { kM3Row, nullptr, "x", "", { "Please enter OUT URV!" }, "" },
        { kM3Row, nullptr, "x", "10 0", { "Invalid OUT URV!" }, "" },
        { kM3Row, nullptr, "", "100", { "Please enter OUT LRV!" }, "" },
        { kM3Row, nullptr, "0x", "100", { "Invalid OUT LRV!" }, "" },
        { kM3Row, nullptr, "inf", "100", { "Invalid OUT LRV!" }, "" },
        // Without a unit from the list there is no unit code to send.
        { -1, nullptr, "0", "100", { "Please select OUT unit!" }, "" },
        { kM3Row, "m3/x", "0", "100", { "Please select OUT unit!" }, "" },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.lrv << ".." << c.urv);
        ui().COMBO_OutUnit->setCurrentIndex(c.row);
        if (c.typed)
            ui().COMBO_OutUnit->setEditText(QString::fromLatin1(c.typed));
        ui().EDT_OutLRV->setText(QString::fromLatin1(c.lrv));
        ui().EDT_OutURV->setText(QString::fromLatin1(c.urv));
        ASSERT_TRUE(ui().BTN_WriteOutRange->isEnabled());
        Reset();
        QTest::mouseClick(ui().BTN_WriteOutRange, Qt::LeftButton);

        EXPECT_EQ(MessageLines(), c.lines);
        const bool sent = *c.sentHex != '\0';
        if (sent)
            EXPECT_EQ(SentData(215), FromHex(c.sentHex));
        else
            EXPECT_TRUE(NothingSent());
        EXPECT_EQ(ui().BTN_WriteOutRange->isEnabled(), !sent);
    }
    // The last accepted write was the kM3hRow case, code 19 with -1.5 and 1e3, so the refused
    // cases after it changed nothing.
    EXPECT_EQ(instrument->State().outUnit, 19);
    EXPECT_FLOAT_EQ(instrument->State().outLower, -1.5f);
    EXPECT_FLOAT_EQ(instrument->State().outUpper, 1000.0f);
}

TEST_F(OutTest, CutoffReadAndWrite)
{
    Connect();
    // The cutoff is shown with three decimals: 1.25 appears as "1.250".
    instrument->State().lowCutoff = 1.25f;
    QTest::mouseClick(ui().BTN_ReadCutOff, Qt::LeftButton);
    EXPECT_TRUE(SentData(218).empty());
    EXPECT_EQ(MessageLines(), QStringList { "Read low cutoff% ok!" });
    EXPECT_EQ(ui().EDT_SmallSignalCutoff->text(), "1.250");
    EXPECT_FALSE(ui().BTN_WriteCutOff->isEnabled());

    struct Case {
        const char* text;
        QStringList lines;
        const char* sentHex;
    };
    // An empty entry has its own message, while any text that gives no finite number fails the
    // write without sending. A finite value goes out even when it is too large: 25 is sent and the
    // instrument's refusal is logged. Write stays disabled there because the request went out.
    const Case cases[] = {
        { "2.5", { "Set low cutoff% ok!" }, "40200000" },
        { "", { "Please enter data first!" }, "" },
        { "abc", { "Set low cutoff% failed!" }, "" },
        { "nan", { "Set low cutoff% failed!" }, "" },
        { "-inf", { "Set low cutoff% failed!" }, "" },
        // The instrument takes 0..20 %.
        { "25", { "Passed parameter too large." }, "41c80000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui().EDT_SmallSignalCutoff->setText(QString::fromLatin1(c.text));
        ASSERT_TRUE(ui().BTN_WriteCutOff->isEnabled());
        Reset();
        QTest::mouseClick(ui().BTN_WriteCutOff, Qt::LeftButton);

        EXPECT_EQ(MessageLines(), c.lines);
        const bool sent = *c.sentHex != '\0';
        if (sent)
            EXPECT_EQ(SentData(219), FromHex(c.sentHex));
        else
            EXPECT_TRUE(NothingSent());
        EXPECT_EQ(ui().BTN_WriteCutOff->isEnabled(), !sent);
    }
    // 2.5 is the last value the instrument accepted; the refused 25 did not replace it.
    EXPECT_FLOAT_EQ(instrument->State().lowCutoff, 2.5f);
}

} // namespace
} // namespace lw::test
