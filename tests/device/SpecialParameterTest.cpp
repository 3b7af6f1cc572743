// Write protection, alarm direction, display mode (commands 15, 192, 135, 165, 134) and the
// software version (172) on the simulated transmitter.
#include "DeviceWindow.h"

namespace lw::test {
namespace {

// The fixture adds nothing to DeviceWindowTest; every test here uses its Connect, Reset, SentData,
// MessageLines and the simulated instrument.
class SpecialParameterTest : public DeviceWindowTest { };

// Each code list: where the instrument keeps the code, how it is read, and the row's controls.
struct CodeRow {
    const char* name;
    // Member pointers into the simulated state and into the form let one loop body read, write and
    // check any of the three rows: state.*field is the code the instrument keeps, and ui().*list
    // is the row's combo box.
    std::uint8_t TransmitterState::*field;
    QComboBox* Ui::THart6Com::*list;
    QPushButton* Ui::THart6Com::*read;
    QPushButton* Ui::THart6Com::*write;
    // Protect and alarm are both read with command 15, so one read command serves two rows;
    // display has its own.
    int readCommand;
    int writeCommand;
    const char* readOk;
    const char* writeOk;
};
const CodeRow kProtect { "protect", &TransmitterState::writeProtected, &Ui::THart6Com::COMBO_Protect,
    &Ui::THart6Com::BTN_ReadProtect, &Ui::THart6Com::BTN_SetProtect, 15, 192, "Read protect code ok!",
    "Set protect code ok!" };
const CodeRow kAlarm { "alarm", &TransmitterState::alarmDirection, &Ui::THart6Com::COMBO_Alarm,
    &Ui::THart6Com::BTN_ReadAlarm, &Ui::THart6Com::BTN_SetAlarm, 15, 135, "Read alarm code ok!", "Set alarm code ok!" };
const CodeRow kDisplay { "display", &TransmitterState::displayMode, &Ui::THart6Com::COMBO_Display,
    &Ui::THart6Com::BTN_ReadDisplay, &Ui::THart6Com::BTN_SetDisplay, 165, 134, "Read display code ok!",
    "Set display code ok!" };

// In each case the code is set in the instrument, the row is read, and the list must land on the
// row mapped from that code; a code that maps to no row clears the list to index -1.
TEST_F(SpecialParameterTest, ReadCodesSelectTheirRowOrClearTheList)
{
    struct Case {
        const CodeRow* row;
        std::uint8_t code;
        int selected; // -1: no row
        QStringList lines;
        bool writeAfter; // Write was enabled before the read
    };
    // Codes map to rows in order, except alarm code 239, which maps to row 2. The first code past
    // the last row is refused, for example protect 2 or display 4. Only the refused alarm read
    // leaves Write enabled; every other case, refused or not, disables it.
    const Case cases[] = {
        { &kProtect, 0, 0, { "Read protect code ok!" }, false },
        { &kProtect, 1, 1, { "Read protect code ok!" }, false },
        { &kProtect, 2, -1, { "Invalid protect code!" }, false },
        { &kAlarm, 0, 0, { "Read alarm code ok!" }, false },
        { &kAlarm, 1, 1, { "Read alarm code ok!" }, false },
        { &kAlarm, 239, 2, { "Read alarm code ok!" }, false },
        { &kAlarm, 250, -1, { "Invalid alarm code!" }, true }, // Write keeps its state
        { &kDisplay, 0, 0, { "Read display code ok!" }, false },
        { &kDisplay, 1, 1, { "Read display code ok!" }, false },
        { &kDisplay, 2, 2, { "Read display code ok!" }, false },
        { &kDisplay, 3, 3, { "Read display code ok!" }, false },
        { &kDisplay, 4, -1, { "Invalid display code!" }, false },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row->name << " " << int { c.code });
        QComboBox* list = ui().*(c.row->list);
        QPushButton* write = ui().*(c.row->write);
        list->setCurrentIndex(c.selected == 1 ? 0 : 1); // another row, so the read must change it
        write->setEnabled(true);
        // The code is put straight into the simulator's state, not through the form, so only the
        // read can carry it to the list.
        instrument->State().*(c.row->field) = c.code;
        Reset();
        QTest::mouseClick(ui().*(c.row->read), Qt::LeftButton);

        // The read request carries no data bytes, for command 15 as for 165.
        EXPECT_TRUE(SentData(c.row->readCommand).empty());
        EXPECT_EQ(MessageLines(), c.lines);
        EXPECT_EQ(list->currentIndex(), c.selected);
        if (c.selected < 0) {
            // Index -1 must also show no text, so the list cannot keep showing a stale entry.
            EXPECT_TRUE(list->currentText().isEmpty());
        }
        EXPECT_EQ(write->isEnabled(), c.writeAfter);
    }
}

// Each row goes out as its code followed by one zero byte, lands in the instrument's state, and
// Write is disabled again. Alarm row 2 sends 0xEF, which is 239, the code the read maps back to
// row 2.
TEST_F(SpecialParameterTest, WriteSendsTheChosenCodeAndAByteOfZero)
{
    struct Case {
        const CodeRow* row;
        int selected;
        std::uint8_t code;
    };
    const Case cases[] = {
        { &kAlarm, 0, 0x00 }, { &kAlarm, 1, 0x01 }, { &kAlarm, 2, 0xEF }, { &kDisplay, 0, 0x00 },
        { &kDisplay, 1, 0x01 }, { &kDisplay, 2, 0x02 }, { &kDisplay, 3, 0x03 }, { &kProtect, 0, 0x00 },
        { &kProtect, 1, 0x01 }, // last: the instrument is protected from here on
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row->name << " " << c.selected);
        (ui().*(c.row->list))->setCurrentIndex(c.selected);
        QPushButton* write = ui().*(c.row->write);
        // Write is enabled by hand, so the check after the click shows that the write itself
        // disabled it.
        write->setEnabled(true);
        Reset();
        QTest::mouseClick(write, Qt::LeftButton);

        EXPECT_EQ(SentData(c.row->writeCommand), (Bytes { c.code, 0x00 }));
        EXPECT_EQ(MessageLines(), QStringList { c.row->writeOk });
        EXPECT_EQ(instrument->State().*(c.row->field), c.code);
        EXPECT_FALSE(write->isEnabled());
    }
}

// With no row chosen, or with a chosen row's text typed over, Write answers "Please select
// first!", sends nothing and stays enabled.
TEST_F(SpecialParameterTest, WriteWithoutAChosenRowSendsNothing)
{
    Connect();
    for (const CodeRow* row : { &kProtect, &kAlarm, &kDisplay }) {
        QComboBox* list = ui().*(row->list);
        QPushButton* write = ui().*(row->write);
        // Nothing chosen; then a row chosen and its text typed over.
        for (const bool typed : { false, true }) {
            SCOPED_TRACE(testing::Message() << row->name << (typed ? " typed" : " none"));
            // Index -1 is the case with nothing chosen; the typed case picks row 1 first, so a
            // valid index alone is not enough.
            list->setCurrentIndex(typed ? 1 : -1);
            if (typed)
                list->setEditText(QStringLiteral("Lo"));
            write->setEnabled(true);
            Reset();
            QTest::mouseClick(write, Qt::LeftButton);

            EXPECT_EQ(MessageLines(), QStringList { "Please select first!" });
            EXPECT_TRUE(NothingSent());
            EXPECT_TRUE(write->isEnabled());
            // The protect row's Read is checked for all three rows, so a refusal on any row must
            // leave it usable.
            EXPECT_TRUE(ui().BTN_ReadProtect->isEnabled());
        }
    }
}

TEST_F(SpecialParameterTest, ChoosingARowEnablesWrite)
{
    Connect();
    for (const CodeRow* row : { &kProtect, &kAlarm, &kDisplay }) {
        QComboBox* list = ui().*(row->list);
        // Write starts disabled after Connect, so this assert makes sure that the enabling below
        // comes from the pick.
        ASSERT_FALSE((ui().*(row->write))->isEnabled()) << row->name;
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so selections made
        // in code do not enable Write.
        emit list->activated(1); // the user picks a row
        EXPECT_TRUE((ui().*(row->write))->isEnabled()) << row->name;
    }
}

// The cases give the naming rule: R12.50 to R12.99 give Ver1.5, and R12.10 to R12.49 give Ver0.1.
// R12.09, another major number, another first letter or a short text all give Others.
TEST_F(SpecialParameterTest, SoftwareVersionAndItsName)
{
    struct Case {
        const char* chars; // as the board holds them
        const char* shown;
        const char* name;
    };
    const Case cases[] = {
        { "R12.50", "R12.50", "Ver1.5" }, { "R12.99", "R12.99", "Ver1.5" }, { "R12.10", "R12.10", "Ver0.1" },
        { "R12.49", "R12.49", "Ver0.1" }, { "R12.09", "R12.09", "Others" }, { "R11.60", "R11.60", "Others" },
        { "R13.50", "R13.50", "Others" }, { "X12.50", "X12.50", "Others" },
        { "R12", "R12", "Others" }, // zero bytes end the text and count as characters below '0'
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        instrument->State().softwareVersion = c.chars;
        // The name is cleared in each case, so a name left by the previous read cannot pass.
        ui().EDT_DispVer->clear();
        Reset();
        QTest::mouseClick(ui().BTN_ReadSoftVer, Qt::LeftButton);

        // The request's data is the same fixed bytes whatever the board holds.
        EXPECT_EQ(SentData(172), FromHex("7d13a2c45e09"));
        EXPECT_EQ(ui().EDT_SoftVer->text(), c.shown);
        EXPECT_EQ(ui().EDT_DispVer->text(), c.name);
        // The whole log: no echo of the request carrying the access payload.
        EXPECT_EQ(LogLines(), QStringList { "Read softver ok!" });
    }
}

// While protection is on, alarm and display writes are refused with the protect message and the
// stored code stays; Write is still disabled, just as after a success.
TEST_F(SpecialParameterTest, WritesRefusedWhileProtectedAreReported)
{
    Connect();
    instrument->State().writeProtected = 1;
    for (const CodeRow* row : { &kAlarm, &kDisplay }) {
        SCOPED_TRACE(row->name);
        // The code is taken per row before the click, so the check compares against that row's own
        // code.
        const std::uint8_t before = instrument->State().*(row->field);
        (ui().*(row->list))->setCurrentIndex(1);
        QPushButton* write = ui().*(row->write);
        write->setEnabled(true);
        Reset();
        QTest::mouseClick(write, Qt::LeftButton);
        EXPECT_EQ(MessageLines(), QStringList { "In write protect mode." });
        EXPECT_EQ(instrument->State().*(row->field), before);
        EXPECT_FALSE(write->isEnabled());
    }
    // The protection switch itself still answers.
    ui().COMBO_Protect->setCurrentIndex(0);
    Reset();
    // Row 0 of the protect list writes code 0, and the instrument accepts it even while protected.
    Press(ui().BTN_SetProtect);
    EXPECT_EQ(MessageLines(), QStringList { "Set protect code ok!" });
    EXPECT_EQ(instrument->State().writeProtected, 0);
}

} // namespace
} // namespace lw::test
