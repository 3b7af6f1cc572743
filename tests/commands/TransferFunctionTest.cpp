// Transfer function (commands 15 and 47), unit (1 and 44) and damping (15 and 34) of
// "Module9-Common Parameter Setting" on the simulated instrument.
#include "CommonParameterWindow.h"

#include <QKeyEvent>

namespace lw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TransferFunctionTest : public CommonParameterTest {
protected:
    // Each test starts connected. Tests needing a fresh window reconnect after window.reset().
    void SetUp() override { ConnectFaultable(); }
};

TEST_F(TransferFunctionTest, TransferFunctionRead)
{
    struct Case {
        std::uint8_t code;
        int index;
        QStringList lines;
    };
    // Only codes 0 and 1 select an item. Any other code clears the selection and gives the invalid
    // line.
    const Case cases[] = {
        { 1, 1, { "Read transfer function code ok!" } },
        { 0, 0, { "Read transfer function code ok!" } },
        { 2, -1, { "Invalid transfer function code!" } },
        { 255, -1, { "Invalid transfer function code!" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int { c.code });
        // The test starts on an index other than the expected one, so a passing check proves the
        // read moved it. For expected 1 this picks 0; for 0 and -1 it picks 1.
        Pick(ui().COMBO_TransferFunction, 1 - (c.index == 1));
        instrument->State().transferFunction = c.code;
        Reset();
        Press(ui().BTN_ReadTransferFunc);
        EXPECT_EQ(Commands(), std::vector<int> { 15 });
        // A read carries no request data.
        EXPECT_TRUE(LastData().empty());
        EXPECT_EQ(ui().COMBO_TransferFunction->currentIndex(), c.index);
        EXPECT_EQ(MessageLines(), c.lines);
        // The Pick turned Write on, and the read turns it off again.
        EXPECT_FALSE(ui().BTN_SetTransferFunc->isEnabled());
    }
}

TEST_F(TransferFunctionTest, TransferFunctionWrite)
{
    for (const int index : { 1, 0 }) {
        Pick(ui().COMBO_TransferFunction, index);
        ASSERT_TRUE(ui().BTN_SetTransferFunc->isEnabled());
        Press(ui().BTN_SetTransferFunc);
        // The selected index itself is the single data byte.
        EXPECT_EQ(LastData(), Bytes { static_cast<std::uint8_t>(index) });
        EXPECT_EQ(instrument->State().transferFunction, index);
        EXPECT_FALSE(ui().BTN_SetTransferFunc->isEnabled());
    }
    // There is no Reset inside the loop, so both writes are logged.
    EXPECT_EQ(Commands(), (std::vector<int> { 47, 47 }));
    EXPECT_EQ(MessageLines(), (QStringList { "Set transfer function code ok!", "Set transfer function code ok!" }));

    Reset();
    // With no selection there is nothing to send.
    ui().COMBO_TransferFunction->setCurrentIndex(-1);
    Press(ui().BTN_SetTransferFunc);
    EXPECT_EQ(MessageLines(), QStringList { "Please select first!" });
    EXPECT_TRUE(Commands().empty());
}

TEST_F(TransferFunctionTest, UnitReadFillsTheListAndSelectsTheUnit)
{
    // The unit list starts empty, and the first read fills it.
    EXPECT_EQ(ui().COMBO_Unit->count(), 0);
    struct Case {
        std::uint8_t code;
        int index;
        QString shown;
        QStringList lines;
    };
    // The codes map to list positions: 237 to MPa at 14, 7 to bar at 6 and 1 to inH2O at 0. Codes
    // 0 and 239 are not in the list and leave no selection and empty text. The case order matters
    // for the CurrentUnitName check after the loop.
    const Case cases[] = {
        { 237, 14, "MPa", { "Read unit succeed!" } },
        { 7, 6, "bar", { "Read unit succeed!" } },
        { 0, -1, "", { "Invalid unit, please check!" } },
        { 239, -1, "", { "Invalid unit, please check!" } },
        { 1, 0, "inH2O", { "Read unit succeed!" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int { c.code });
        instrument->State().pvUnit = c.code;
        Reset();
        Press(ui().BTN_ReadUnit);
        EXPECT_EQ(Commands(), std::vector<int> { 1 });
        // Repeated reads keep 16 items and never fill the list twice.
        EXPECT_EQ(ui().COMBO_Unit->count(), 16);
        EXPECT_EQ(ui().COMBO_Unit->currentIndex(), c.index);
        EXPECT_EQ(ui().COMBO_Unit->currentText(), c.shown);
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_FALSE(ui().BTN_SetUnit->isEnabled());
    }
    // An unknown code leaves the unit last recognised as the current one.
    EXPECT_EQ(link().CurrentUnitName(), "inH2O");
}

TEST_F(TransferFunctionTest, UnitWrite)
{
    // The list is still empty: the click fills it, and nothing is selected.
    Press(ui().BTN_SetUnit);
    EXPECT_EQ(ui().COMBO_Unit->count(), 16);
    EXPECT_EQ(MessageLines(), QStringList { "Please selection first!" });
    EXPECT_TRUE(Commands().empty());

    // Position 6 is bar, which is sent as code 7.
    Pick(ui().COMBO_Unit, 6);
    EXPECT_EQ(ui().COMBO_Unit->currentText(), "bar");
    ASSERT_TRUE(ui().BTN_SetUnit->isEnabled());
    Reset();
    Press(ui().BTN_SetUnit);
    EXPECT_EQ(Commands(), std::vector<int> { 44 });
    EXPECT_EQ(LastData(), Bytes { 0x07 });
    EXPECT_EQ(instrument->State().pvUnit, 7);
    EXPECT_EQ(MessageLines(), QStringList { "Set unit succeed!" });
    EXPECT_FALSE(ui().BTN_SetUnit->isEnabled());
    EXPECT_EQ(link().CurrentUnitName(), "kPa") << "a write does not change the current unit";

    // The list is editable: a unit name typed counts, anything else is no selection, and no
    // typed text ever joins the list.
    struct Typed {
        const char* text;
        bool enter;
        std::optional<std::uint8_t> sent;
    };
    // Typed text must match an item's name exactly, case included. Enter lets the list resolve a
    // differently cased name to its item, while an unknown name stays no selection.
    const Typed typed[] = {
        { "MPa", false, 237 },
        { "mpa", false, std::nullopt },
        { "mpa", true, 237 }, // Enter takes the list's item of that name
        { "furlong", true, std::nullopt },
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(testing::Message() << t.text << (t.enter ? " and Enter" : ""));
        Reset();
        // Selecting all first makes the typed text replace what the edit holds.
        ui().COMBO_Unit->lineEdit()->selectAll();
        QTest::keyClicks(ui().COMBO_Unit->lineEdit(), QString::fromLatin1(t.text));
        if (t.enter)
            QTest::keyClick(ui().COMBO_Unit->lineEdit(), Qt::Key_Return);
        // Any typing turns Write on, even text that will then be refused.
        EXPECT_TRUE(ui().BTN_SetUnit->isEnabled());
        Press(ui().BTN_SetUnit);
        // The count stays at 16: typed text, accepted or not, is never added as an item.
        EXPECT_EQ(ui().COMBO_Unit->count(), 16);
        if (t.sent) {
            EXPECT_EQ(LastData(), Bytes { *t.sent });
            EXPECT_FALSE(ui().BTN_SetUnit->isEnabled());
        } else {
            EXPECT_EQ(MessageLines(), QStringList { "Please selection first!" });
            EXPECT_TRUE(Commands().empty());
            EXPECT_TRUE(ui().BTN_SetUnit->isEnabled());
        }
    }
}

TEST_F(TransferFunctionTest, UnitTypedBeforeTheListIsFilledIsWritten)
{
    // The list is empty while typing, so the name cannot be matched yet.
    QTest::keyClicks(ui().COMBO_Unit->lineEdit(), QStringLiteral("psi"));
    ASSERT_EQ(ui().COMBO_Unit->count(), 0);
    // Pressing Write fills the list first and then matches psi, code 6.
    Press(ui().BTN_SetUnit);
    EXPECT_EQ(ui().COMBO_Unit->count(), 16);
    EXPECT_EQ(ui().COMBO_Unit->currentText(), "psi");
    EXPECT_EQ(LastData(), Bytes { 0x06 });
    EXPECT_EQ(MessageLines(), QStringList { "Set unit succeed!" });
}

TEST_F(TransferFunctionTest, UnitListDroppedDownWhileEmptyIsFilled)
{
    struct Way {
        const char* name;
        std::function<void(QComboBox*)> dropDown;
    };
    const Way ways[] = {
        { "arrow clicked",
            [](QComboBox* list) {
                // The click lands near the right edge, where the drop-down arrow is.
                QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 4, list->height() / 2));
            } },
        { "F4", [](QComboBox* list) { QTest::keyClick(list, Qt::Key_F4); } },
        { "Alt+Down", [](QComboBox* list) { QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier); } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        window.reset();
        ConnectFaultable();
        QComboBox* units = ui().COMBO_Unit;
        // A key that opens no popup must leave the list empty.
        QTest::keyClick(units, Qt::Key_Left); // no drop-down
        EXPECT_EQ(units->count(), 0);
        way.dropDown(units);
        // The popup is closed so that the next drop-down opens it anew.
        units->hidePopup();
        EXPECT_EQ(units->count(), 16);
        EXPECT_EQ(units->itemText(15), "mH2O");
        EXPECT_EQ(units->currentIndex(), -1) << "filling selects nothing";
        way.dropDown(units);
        units->hidePopup();
        EXPECT_EQ(units->count(), 16) << "filled once";
        // Filling the list reads nothing from the instrument.
        EXPECT_TRUE(Commands().empty());
        EXPECT_FALSE(ui().BTN_SetUnit->isEnabled());
    }
}

TEST_F(TransferFunctionTest, DampingWriteIsReadBack)
{
    // The damping starts at 2.0, so the 0.500 shown later can only come from the write.
    instrument->State().damping = 2.0f;
    ui().EDT_DampValue->setText(QStringLiteral(" 0.5 "));
    ASSERT_TRUE(ui().BTN_SetDamp->isEnabled());
    Press(ui().BTN_SetDamp);

    const auto requests = instrument->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, 34);
    // 0.5 is sent as an IEEE 754 single, most significant byte first: 0x3F000000.
    EXPECT_EQ(requests[0].data, (Bytes { 0x3F, 0x00, 0x00, 0x00 }));
    EXPECT_EQ(requests[1].command, 15);
    EXPECT_TRUE(requests[1].data.empty());
    // The read-back line comes first, then the write's.
    EXPECT_EQ(MessageLines(), (QStringList { "Read damping ok!", "Set damping ok!" }));
    // The edit's text is replaced by the read-back value with three decimals.
    EXPECT_EQ(ui().EDT_DampValue->text(), "0.500");
    EXPECT_EQ(instrument->State().damping, 0.5f);
    EXPECT_FALSE(ui().BTN_SetDamp->isEnabled());

    // The instrument refuses more than 60 s: no read-back, no success line.
    Reset();
    ui().EDT_DampValue->setText(QStringLiteral("100"));
    Press(ui().BTN_SetDamp);
    // Only command 34 is sent: the refused write is not read back, and the edit keeps 100 as
    // typed.
    EXPECT_EQ(Commands(), std::vector<int> { 34 });
    EXPECT_EQ(MessageLines(), QStringList { "Passed parameter too large." });
    EXPECT_EQ(ui().EDT_DampValue->text(), "100");
    EXPECT_FALSE(ui().BTN_SetDamp->isEnabled());
}

TEST_F(TransferFunctionTest, DampingEntriesRefusedSendNothing)
{
    struct Case {
        const char* text;
        const char* line;
    };
    // Blank entries ask for data. A comma decimal, NaN and the infinities are refused, and 1e39 is
    // beyond the largest finite float, about 3.4e38.
    const Case cases[] = {
        { "", "Please enter data first!" },
        { " \t", "Please enter data first!" },
        { "abc", "Invalid damping value!" },
        { "1,5", "Invalid damping value!" },
        { "nan", "Invalid damping value!" },
        { "inf", "Invalid damping value!" },
        { "-inf", "Invalid damping value!" },
        { "1e39", "Invalid damping value!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui().EDT_DampValue->setText(QString::fromLatin1(c.text));
        // Write is switched on by hand, so the check shows that a refused entry leaves it on.
        ui().BTN_SetDamp->setEnabled(true);
        Reset();
        Press(ui().BTN_SetDamp);
        EXPECT_EQ(MessageLines(), QStringList { c.line });
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(ui().BTN_SetDamp->isEnabled()) << "the entry still waits to be sent";
        EXPECT_TRUE(ui().BTN_ReadDamp->isEnabled());
    }
}

// Entries are read with the decimal point whatever the language of the desktop.
TEST_F(TransferFunctionTest, DampingEntryIgnoresTheLocale)
{
    const QLocale saved;
    // German formatting uses a comma as the decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ui().EDT_DampValue->setText(QStringLiteral("1,5"));
    Press(ui().BTN_SetDamp);
    EXPECT_EQ(MessageLines(), QStringList { "Invalid damping value!" });
    ui().EDT_DampValue->setText(QStringLiteral("0.5"));
    Press(ui().BTN_SetDamp);
    // The locale is restored right after the last press, so it does not reach later tests. front()
    // is the 0.5 write, because the comma entry sent nothing.
    QLocale::setDefault(saved);
    EXPECT_EQ(instrument->Requests().front().data, (Bytes { 0x3F, 0x00, 0x00, 0x00 }));
    EXPECT_EQ(ui().EDT_DampValue->text(), "0.500");
}

TEST_F(TransferFunctionTest, DampingRead)
{
    instrument->State().damping = 1.25f;
    Press(ui().BTN_ReadDamp);
    EXPECT_EQ(Commands(), std::vector<int> { 15 });
    // The stored 1.25 is shown with three decimals as 1.250.
    EXPECT_EQ(ui().EDT_DampValue->text(), "1.250");
    EXPECT_EQ(MessageLines(), QStringList { "Read damping ok!" });
    EXPECT_FALSE(ui().BTN_SetDamp->isEnabled());
}

// Every Write button of the upper rows: off at the start, on after a change by the user, off
// after each read and write that got a reply, left on by a refused entry. A selection set from
// a reply does not count as a change.
TEST_F(TransferFunctionTest, WriteButtonsMarkAnUnsentChange)
{
    struct Row {
        const char* name;
        QPushButton* read;
        QPushButton* write;
        std::function<void()> change;
        std::function<void()> spoil; // a refused entry
        std::vector<bool> fromReply; // Write's changes during a read
    };
    // Each row has a change that turns Write on and a spoil that makes the next write refused.
    // fromReply lists the Write changes expected during a read.
    const Row rows[] = {
        { "transfer function", ui().BTN_ReadTransferFunc, ui().BTN_SetTransferFunc,
            [&] { Pick(ui().COMBO_TransferFunction, 1); }, [&] { ui().COMBO_TransferFunction->setCurrentIndex(-1); },
            {} },
        { "unit", ui().BTN_ReadUnit, ui().BTN_SetUnit, [&] { Pick(ui().COMBO_Unit, 3); },
            [&] { ui().COMBO_Unit->setCurrentIndex(-1); }, {} },
        { "damping", ui().BTN_ReadDamp, ui().BTN_SetDamp, [&] { ui().EDT_DampValue->setText(QStringLiteral("1.5")); },
            [&] { ui().EDT_DampValue->setText(QStringLiteral("x")); }, { true, false } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row is checked on a window where nothing has been changed yet.
        EXPECT_FALSE(r.write->isEnabled());
        r.change();
        EXPECT_TRUE(r.write->isEnabled());
        Press(r.read);
        EXPECT_FALSE(r.write->isEnabled());
        {
            // A list set from the reply never turns Write on; the damping's text does, and the
            // read then turns it off.
            r.change();
            // Write is turned off by hand, so the history records only what the read does.
            r.write->setEnabled(false);
            EnabledHistory history(r.write);
            Press(r.read);
            EXPECT_EQ(history.states, r.fromReply);
        }
        r.change();
        Press(r.write);
        EXPECT_FALSE(r.write->isEnabled());
        // The change comes first so Write is on; the refused press must then leave it on.
        r.change();
        r.spoil();
        Press(r.write);
        EXPECT_TRUE(r.write->isEnabled());
    }
    // Reads of the other rows leave a row's Write alone.
    Press(ui().BTN_ReadTransferFunc);
    Press(ui().BTN_ReadDamp);
    EXPECT_TRUE(ui().BTN_SetUnit->isEnabled());
}

// Each button once with the instrument answering with a response code, once silent.
TEST_F(TransferFunctionTest, ResponseCodesAndSilence)
{
    struct Case {
        const char* name;
        QPushButton* Ui::THart6Com::*button;
        std::function<void()> prepare;
        int command;
        QStringList lines; // with response code 8
        std::function<void()> expectShown;
    };
    const Case cases[] = {
        { "transfer function read", &Ui::THart6Com::BTN_ReadTransferFunc,
            [&] { instrument->State().transferFunction = 1; }, 15, { "Update failed/Set to nearest possible value." },
            [&] { EXPECT_EQ(ui().COMBO_TransferFunction->currentIndex(), 1); } },
        { "transfer function write", &Ui::THart6Com::BTN_SetTransferFunc, [&] { Pick(ui().COMBO_TransferFunction, 1); },
            47, { "Update failed/Set to nearest possible value." }, [] {} },
        { "unit read", &Ui::THart6Com::BTN_ReadUnit, [&] { instrument->State().pvUnit = 237; }, 1,
            { "Update failed/Set to nearest possible value." },
            [&] { EXPECT_EQ(ui().COMBO_Unit->currentText(), "MPa"); } },
        { "unit write", &Ui::THart6Com::BTN_SetUnit, [&] { Pick(ui().COMBO_Unit, 2); }, 44,
            { "Update failed/Set to nearest possible value." }, [] {} },
        { "damping read", &Ui::THart6Com::BTN_ReadDamp, [&] { instrument->State().damping = 3.0f; }, 15,
            { "Update failed/Set to nearest possible value." },
            [&] { EXPECT_EQ(ui().EDT_DampValue->text(), "3.000"); } },
        // A write the instrument did not fully take is not read back.
        { "damping write", &Ui::THart6Com::BTN_SetDamp, [&] { ui().EDT_DampValue->setText(QStringLiteral("2")); }, 34,
            { "Update failed/Set to nearest possible value." }, [] {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        ConnectFaultable();
        // Reading the unit first fills the list, so the unit cases have items to pick.
        Press(ui().BTN_ReadUnit); // fills the unit list
        c.prepare();
        Reset();
        // Response code 8 is used for this press only.
        replyCode = 8;
        Press(ui().*c.button);
        replyCode.reset();
        EXPECT_EQ(Commands(), std::vector<int> { c.command });
        EXPECT_EQ(MessageLines(), c.lines);
        c.expectShown();
        // After a reply with a code, none of the three Write buttons is on, whichever row was
        // pressed.
        EXPECT_FALSE(ui().BTN_SetTransferFunc->isEnabled());
        EXPECT_FALSE(ui().BTN_SetUnit->isEnabled());
        EXPECT_FALSE(ui().BTN_SetDamp->isEnabled());

        // Silent: the failure path, no outcome line, the modules locked.
        c.prepare();
        ExpectSilentFailure(ui().*c.button, c.command);
    }
}

TEST_F(TransferFunctionTest, FailedDampingReadBackStillEndsWithTheWriteLine)
{
    ui().EDT_DampValue->setText(QStringLiteral("0.75"));
    // The instrument answers the write and stays silent for the read-back.
    SilenceAfter(1);
    Press(ui().BTN_SetDamp);
    EXPECT_EQ(Commands(), (std::vector<int> { 34, 15 }));
    EXPECT_EQ(instrument->State().damping, 0.75f);
    // Only the write's line appears. The failed read-back shows through the comm-failure path
    // instead.
    EXPECT_EQ(MessageLines(), QStringList { "Set damping ok!" });
    ExpectCommFailure();
    EXPECT_FALSE(ui().BTN_SetDamp->isEnabled());
}

} // namespace
} // namespace lw::test
