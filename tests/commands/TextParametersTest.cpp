// Tag, descriptor and date (commands 13 and 18), message (12 and 17) and final assembly
// number (16 and 19) of "Module9-Common Parameter Setting" on the simulated instrument.
#include "CommonParameterWindow.h"
#include "HartDate.h"
#include "PackedAscii.h"

#include <string>

namespace lw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs text into a field of chars characters. A text that PackText refuses becomes an empty
// vector, so an expectation built from it can only match an empty payload.
Bytes Packed(const std::string& text, std::size_t chars)
{
    return PackText(text, chars).value_or(Bytes {});
}

// Joins the byte runs in the order given. It builds the tag, descriptor and date as one command 18
// payload.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

class TextParametersTest : public CommonParameterTest {
protected:
    // Each test starts connected. Tests that need a fresh window call ConnectFaultable again after
    // window.reset().
    void SetUp() override { ConnectFaultable(); }

    // Fills the three edits that share the tag row's Read and Write buttons. Setting them counts
    // as a change, which is what turns BTN_SetTAG on.
    void EnterTagRecord(const QString& tag, const QString& descriptor, const QString& date)
    {
        ui().EDT_Tag->setText(tag);
        ui().EDT_Descriptor->setText(descriptor);
        ui().EDT_Date->setText(date);
    }
};

TEST_F(TextParametersTest, TagRecordWrittenAndReadBack)
{
    EnterTagRecord(QStringLiteral("pt-101"), QStringLiteral("Line 4 inlet"), QStringLiteral("2023-10-30"));
    ASSERT_TRUE(ui().BTN_SetTAG->isEnabled());
    Press(ui().BTN_SetTAG);

    EXPECT_EQ(Commands(), std::vector<int> { 18 });
    // The payload is the tag, then the descriptor, then the date. The tag is eight characters
    // padded with spaces and the descriptor sixteen, both sent in upper case. The date's first
    // byte is the year less 1900, so 2023 gives 123 (0x7B), followed by month 10 and day 30.
    const Bytes expected = Concat({ Bytes { 0x41, 0x4B, 0x71, 0xC3, 0x18, 0x20 }, // PT-101 and two spaces
        Packed("LINE 4 INLET", 16), Bytes { 0x7B, 0x0A, 0x1E } });
    EXPECT_EQ(LastData(), expected);
    EXPECT_EQ(MessageLines(), QStringList { "Set tag and so on ok!" });
    // A write that got a reply leaves no unsent change, so Write goes off.
    EXPECT_FALSE(ui().BTN_SetTAG->isEnabled());

    // The edits are emptied first, so the values checked below can only come from the command 13
    // reply.
    EnterTagRecord({}, {}, {});
    // Reset clears the log, so Commands below holds only the read and not the earlier 18.
    Reset();
    Press(ui().BTN_ReadTAG);
    EXPECT_EQ(Commands(), std::vector<int> { 13 });
    // Command 13 is a read and carries no request data.
    EXPECT_TRUE(LastData().empty());
    EXPECT_EQ(ui().EDT_Tag->text(), "PT-101");
    EXPECT_EQ(ui().EDT_Descriptor->text(), "LINE 4 INLET");
    EXPECT_EQ(ui().EDT_Date->text(), "2023-10-30");
    EXPECT_EQ(MessageLines(), QStringList { "Read tag ok!" });
    // Filling the edits from the reply does not leave Write on.
    EXPECT_FALSE(ui().BTN_SetTAG->isEnabled());
}

TEST_F(TextParametersTest, TagRecordReadShowsWhatTheInstrumentHolds)
{
    struct Case {
        std::array<std::uint8_t, 6> tag;
        std::string descriptor;
        DateBytes date;
        const char* tagShown;
        const char* dateShown;
    };
    // The two cases are extremes: all-zero bytes with year byte 0, and year byte 255 with month 12
    // and day 31. Each must show as given and survive a write-back byte for byte.
    const Case cases[] = {
        { {}, "  LEADING", { 0, 0, 0 }, "@@@@@@@@", "1900-00-00" }, // code 0 is the first character
        { { 0x82, 0x08, 0x20, 0x82, 0x08, 0x20 }, "", { 255, 12, 31 }, "", "2155-12-31" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagShown);
        auto& s = instrument->State();
        s.tag = c.tag;
        const Bytes descriptor = Packed(c.descriptor, 16);
        std::copy(descriptor.begin(), descriptor.end(), s.descriptor.begin());
        s.date = c.date;
        Press(ui().BTN_ReadTAG);
        EXPECT_EQ(ui().EDT_Tag->text(), c.tagShown);
        // Leading spaces of the stored descriptor are dropped from the edit, so the expectation
        // trims them too.
        EXPECT_EQ(ui().EDT_Descriptor->text(), QString::fromStdString(c.descriptor).trimmed());
        EXPECT_EQ(ui().EDT_Date->text(), c.dateShown);

        // What was read can be written back unchanged.
        Reset();
        ui().EDT_Tag->setText(ui().EDT_Tag->text()); // a change, as typing would be
        Press(ui().BTN_SetTAG);
        EXPECT_EQ(MessageLines(), QStringList { "Set tag and so on ok!" });
        // Both 1900-00-00 and 2155-12-31 sit at the edges the date check accepts, so they must
        // re-encode to the same three bytes.
        EXPECT_EQ(s.date, c.date);
        // The second case's tag shows as an empty edit, yet the write must put the same six bytes
        // back.
        EXPECT_EQ(s.tag, c.tag);
    }
}

TEST_F(TextParametersTest, TagRecordEntriesRefusedSendNothing)
{
    const QString tagLine = QStringLiteral("Please check for invalid characters of Tag!");
    const QString descriptorLine = QStringLiteral("Please check for invalid characters of Descriptor!");
    const QString dateLine = QStringLiteral("\"Date\"Format\"year-month-day\"!");
    const QString rangeLine = QStringLiteral("\"Date\" out of range: year 1900~2155, month and day 0~255!");
    struct Case {
        QString tag;
        QString descriptor;
        QString date;
        QStringList lines;
    };
    // All three fields are checked before anything is sent. Each bad field adds its own line, in
    // the order tag, descriptor, date, and an empty date counts as a wrong format.
    const Case cases[] = {
        { "PT~1", "{BAD", "", { tagLine, descriptorLine, dateLine } }, { "PT{1", "OK", "2023-10-30", { tagLine } },
        { QString::fromUtf8("caf\xc3\xa9"), "OK", "2023-10-30", { tagLine } },
        { QString::fromUtf8("stra\xc3\x9f"), "OK", "2023-10-30", { tagLine } }, // ß would become SS
        { "OK", QString::fromUtf8("\xc4\xb1nlet"), "2023-10-30", { descriptorLine } }, // dotless i
        { "OK", "TAB\tHERE", "2023-10-30", { descriptorLine } }, { "OK", "OK", "2023/10/30", { dateLine } },
        { "OK", "OK", "30-10", { dateLine } }, { "OK", "OK", "1899-12-31", { rangeLine } },
        { "OK", "OK", "2156-01-01", { rangeLine } }, { "OK", "OK", "2023-256-1", { rangeLine } },
        { "OK", "OK", "2023-10--1", { rangeLine } }, { "OK", "OK", "2023-10-99999999999", { rangeLine } },
        { "OK", "OK", QString(200, u' ') + "2023-10-30", { dateLine } }, // only the first characters are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag.toStdString() << " / " << c.descriptor.toStdString() << " / "
                                        << c.date.toStdString());
        EnterTagRecord(c.tag, c.descriptor, c.date);
        // Reset comes after entering, so the lines checked are those of this press only.
        Reset();
        Press(ui().BTN_SetTAG);
        EXPECT_EQ(MessageLines(), c.lines);
        // A refused record sends no command at all, not even part of the record.
        EXPECT_TRUE(instrument->Writes().empty());
        // The entry is still unsent, so Write stays on for the user to correct it and retry.
        EXPECT_TRUE(ui().BTN_SetTAG->isEnabled());
    }
}

TEST_F(TextParametersTest, DescriptorIsCutTo16Characters)
{
    ui().EDT_Descriptor->clear();
    // Nineteen keystrokes leave sixteen characters; the last three are dropped.
    QTest::keyClicks(ui().EDT_Descriptor, QStringLiteral("abcdefghijklmnopqrs"));
    EXPECT_EQ(ui().EDT_Descriptor->text(), "abcdefghijklmnop");
    ui().EDT_Descriptor->setText(QStringLiteral("0123456789ABCDEFGHIJ"));
    EXPECT_EQ(ui().EDT_Descriptor->text(), "0123456789ABCDEF");
    // Never half a character.
    ui().EDT_Descriptor->setText(QString(15, u'A') + QString::fromUtf8("\xf0\x9f\x98\x80"));
    // The emoji is a surrogate pair of two UTF-16 units, so fifteen A's plus it make 17 units. A
    // cut at 16 would split the pair, so the whole emoji goes and 15 characters remain.
    EXPECT_EQ(ui().EDT_Descriptor->text(), QString(15, u'A'));
    // The shortened text still counts as a change.
    EXPECT_TRUE(ui().BTN_SetTAG->isEnabled());
}

TEST_F(TextParametersTest, MessageWrittenAndReadBack)
{
    ui().EDT_Message->setText(QStringLiteral("Calibrated 2023"));
    Press(ui().BTN_SetMsg);
    EXPECT_EQ(Commands(), std::vector<int> { 17 });
    // The message field is 32 characters, and packed they take 24 bytes. The typed text goes out
    // in upper case.
    EXPECT_EQ(LastData(), Packed("CALIBRATED 2023", 32));
    EXPECT_EQ(LastData().size(), 24u);
    EXPECT_EQ(MessageLines(), QStringList { "Set message ok!" });
    EXPECT_FALSE(ui().BTN_SetMsg->isEnabled());

    // The edit is cleared so that only the read can refill it.
    ui().EDT_Message->clear();
    Reset();
    Press(ui().BTN_ReadMsg);
    EXPECT_EQ(Commands(), std::vector<int> { 12 });
    EXPECT_EQ(ui().EDT_Message->text(), "CALIBRATED 2023");
    EXPECT_EQ(MessageLines(), QStringList { "Read message ok!" });
    EXPECT_FALSE(ui().BTN_SetMsg->isEnabled());

    // '~' and '{' are outside the message's character set, and each is refused before any command.
    for (const char* bad : { "over ~ the top", "50{" }) {
        ui().EDT_Message->setText(QString::fromLatin1(bad));
        Reset();
        Press(ui().BTN_SetMsg);
        EXPECT_EQ(MessageLines(), QStringList { "Please check for invalid characters of Message!" });
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(ui().BTN_SetMsg->isEnabled());
        // A refused entry disables neither button of the row.
        EXPECT_TRUE(ui().BTN_ReadMsg->isEnabled());
    }
}

// Typing stops at 24 characters, but the instrument holds 32: a longer message is shown whole
// and goes back unchanged.
TEST_F(TextParametersTest, LongMessageOfTheInstrumentSurvivesAReadAndAWrite)
{
    const std::string message = "THIRTY-TWO CHARACTERS, NO LESS!!";
    ASSERT_EQ(message.size(), 32u);
    const Bytes packed = Packed(message, 32);
    // The text is stored straight into the instrument, past the 24 characters the edit lets a user
    // type.
    std::copy(packed.begin(), packed.end(), instrument->State().message.begin());
    Press(ui().BTN_ReadMsg);
    // The read lets the edit hold all 32 characters.
    EXPECT_EQ(ui().EDT_Message->text(), QString::fromStdString(message));

    // The instrument's copy is cleared, so the write's payload must carry all 32 characters from
    // the edit.
    instrument->State().message.fill(0);
    // Setting the same text marks the row changed, which turns Write on.
    ui().EDT_Message->setText(ui().EDT_Message->text());
    Press(ui().BTN_SetMsg);
    EXPECT_EQ(LastData(), packed);

    // A short message read back leaves typing limited to 24 characters.
    ui().EDT_Message->setText(QStringLiteral("SHORT"));
    Press(ui().BTN_SetMsg);
    Press(ui().BTN_ReadMsg);
    // After a short message is read, the edit is back to 24 characters.
    EXPECT_EQ(ui().EDT_Message->maxLength(), 24);
}

TEST_F(TextParametersTest, AssemblyNumberWriteIsReadBack)
{
    struct Case {
        const char* text;
        Bytes sent;
        const char* shown;
    };
    // The number goes out as three bytes, most significant first: 70000 is 0x011170, sent as 01 11
    // 70. Surrounding spaces and a plus sign are accepted. The text shown is the read-back value
    // without them.
    const Case cases[] = {
        { "70000", { 0x01, 0x11, 0x70 }, "70000" },
        { " 16777215 ", { 0xFF, 0xFF, 0xFF }, "16777215" },
        { "0", { 0x00, 0x00, 0x00 }, "0" },
        { "+42", { 0x00, 0x00, 0x2A }, "42" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 1, so the text shown after the read-back can only come from the
        // value just written.
        instrument->State().assemblyNumber = 1;
        ui().EDT_Assembly->setText(QString::fromLatin1(c.text));
        Reset();
        Press(ui().BTN_SetAssembly);
        const auto requests = instrument->Requests();
        // A write that got a reply is followed at once by a command 16 read of the same value.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].command, 19);
        EXPECT_EQ(requests[0].data, c.sent);
        EXPECT_EQ(requests[1].command, 16);
        // The read-back's line comes before the write's.
        EXPECT_EQ(MessageLines(), (QStringList { "Read assembly ok!", "Set assembly ok!" }));
        EXPECT_EQ(ui().EDT_Assembly->text(), c.shown);
        EXPECT_FALSE(ui().BTN_SetAssembly->isEnabled());
    }

    instrument->State().assemblyNumber = 0x011170;
    ui().EDT_Assembly->clear();
    Press(ui().BTN_ReadAssembly);
    EXPECT_EQ(ui().EDT_Assembly->text(), "70000");
    EXPECT_FALSE(ui().BTN_SetAssembly->isEnabled());
}

TEST_F(TextParametersTest, AssemblyNumbersRefusedSendNothing)
{
    const QString rangeLine = QStringLiteral("Assembly out of range: 0~16777215!");
    struct Case {
        const char* text;
        QString line;
    };
    // Empty and blank entries ask for data. Text that is not a plain decimal integer, hex and
    // fractions included, is invalid. -1 and 16777216 parse but fall just outside 0 to 16777215,
    // the range of three bytes.
    const Case cases[] = {
        { "", "Please enter data!" }, { " \t", "Please enter data!" }, { "12ab", "Invalid assembly!" },
        { "0x10", "Invalid assembly!" }, { "1.5", "Invalid assembly!" }, { "-1", rangeLine }, { "16777216", rangeLine },
        { "99999999999", "Invalid assembly!" }, // not even an integer of the platform
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui().EDT_Assembly->setText(QString::fromLatin1(c.text));
        // Write is switched on by hand, so the check below shows that a refused entry leaves it
        // on.
        ui().BTN_SetAssembly->setEnabled(true);
        Reset();
        Press(ui().BTN_SetAssembly);
        EXPECT_EQ(MessageLines(), QStringList { c.line });
        EXPECT_TRUE(instrument->Writes().empty());
        EXPECT_TRUE(ui().BTN_SetAssembly->isEnabled());
    }
}

// Every Write button of the text rows: off at the start, on after a change, off after each
// read and write that got a reply, left on by a refused entry.
TEST_F(TextParametersTest, WriteButtonsMarkAnUnsentChange)
{
    struct Row {
        const char* name;
        QLineEdit* edit;
        QPushButton* read;
        QPushButton* write;
        const char* good;
        const char* bad;
    };
    // The three tag-record rows share one Read and one Write button. Each row has one accepted and
    // one refused text.
    const Row rows[] = {
        { "tag", ui().EDT_Tag, ui().BTN_ReadTAG, ui().BTN_SetTAG, "FT-7", "~" },
        { "descriptor", ui().EDT_Descriptor, ui().BTN_ReadTAG, ui().BTN_SetTAG, "FLOW", "{" },
        { "date", ui().EDT_Date, ui().BTN_ReadTAG, ui().BTN_SetTAG, "2020-2-29", "2020.2.29" },
        { "message", ui().EDT_Message, ui().BTN_ReadMsg, ui().BTN_SetMsg, "HELLO", "~" },
        { "assembly", ui().EDT_Assembly, ui().BTN_ReadAssembly, ui().BTN_SetAssembly, "12", "x" },
    };
    Press(ui().BTN_ReadTAG); // a valid record in all three edits
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Write is turned off first, so its coming on can only be the keystroke's doing.
        r.write->setEnabled(false);
        // One key appended to whatever the edit holds counts as a change.
        QTest::keyClicks(r.edit, QStringLiteral("1"));
        EXPECT_TRUE(r.write->isEnabled());
        Press(r.read);
        EXPECT_FALSE(r.write->isEnabled());
        {
            // Filling the edit from the reply turns Write on; the read then turns it off.
            r.edit->setText(QString::fromLatin1(r.good));
            r.write->setEnabled(false);
            EnabledHistory history(r.write);
            Press(r.read);
            // Write goes on as the reply fills the edit and off as the read completes: two
            // changes, in that order.
            EXPECT_EQ(history.states, (std::vector<bool> { true, false }));
        }
        r.edit->setText(QString::fromLatin1(r.good));
        EXPECT_TRUE(r.write->isEnabled());
        Press(r.write);
        EXPECT_FALSE(r.write->isEnabled());
        // A refused entry sends nothing and leaves Write on.
        r.edit->setText(QString::fromLatin1(r.bad));
        Press(r.write);
        EXPECT_TRUE(r.write->isEnabled());
        // A final read puts a valid value back in the edit. The next rows share the tag Write
        // button, so their records start valid.
        Press(r.read);
    }
}

TEST_F(TextParametersTest, ResponseCodesAndSilence)
{
    struct Case {
        const char* name;
        // These are pointers to members of the UI class, so each case picks its button from the
        // window created inside the loop.
        QPushButton* Ui::THart6Com::*button;
        QPushButton* Ui::THart6Com::*write; // of the button's row
        int command;
        std::function<void()> expectShown; // from a reply with a response code
    };
    const Case cases[] = {
        { "tag read", &Ui::THart6Com::BTN_ReadTAG, &Ui::THart6Com::BTN_SetTAG, 13,
            [&] {
                EXPECT_EQ(ui().EDT_Tag->text(), "PT-101");
                EXPECT_EQ(ui().EDT_Date->text(), "2024-01-15");
            } },
        { "tag write", &Ui::THart6Com::BTN_SetTAG, &Ui::THart6Com::BTN_SetTAG, 18, [] {} },
        { "message read", &Ui::THart6Com::BTN_ReadMsg, &Ui::THart6Com::BTN_SetMsg, 12,
            [&] { EXPECT_EQ(ui().EDT_Message->text(), "SIMULATED TRANSMITTER"); } },
        { "message write", &Ui::THart6Com::BTN_SetMsg, &Ui::THart6Com::BTN_SetMsg, 17, [] {} },
        { "assembly read", &Ui::THart6Com::BTN_ReadAssembly, &Ui::THart6Com::BTN_SetAssembly, 16,
            [&] { EXPECT_EQ(ui().EDT_Assembly->text(), "70000"); } },
        // A write the instrument did not take is not read back.
        { "assembly write", &Ui::THart6Com::BTN_SetAssembly, &Ui::THart6Com::BTN_SetAssembly, 19, [] {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, because the silent check at the end locks the modules and
        // would block the next case.
        window.reset();
        ConnectFaultable();
        // Every edit holds an accepted entry, so whichever Write button a case presses has
        // something to send.
        EnterTagRecord(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("2000-1-1"));
        ui().EDT_Message->setText(QStringLiteral("C"));
        ui().EDT_Assembly->setText(QStringLiteral("5"));
        Reset();
        // The instrument answers with response code 7 for this press only. The reply's data is
        // still shown, as expectShown checks.
        replyCode = 7;
        Press(ui().*c.button);
        replyCode.reset();
        // Only one command is sent: a write answered with a code is not read back.
        EXPECT_EQ(Commands(), std::vector<int> { c.command });
        EXPECT_EQ(MessageLines(), QStringList { "In write protect mode." });
        c.expectShown();
        // Even a reply that carries a code turns the row's Write off.
        EXPECT_FALSE((ui().*c.write)->isEnabled());

        ExpectSilentFailure(ui().*c.button, c.command);
    }
}

TEST_F(TextParametersTest, FailedAssemblyReadBackStillEndsWithTheWriteLine)
{
    ui().EDT_Assembly->setText(QStringLiteral("123"));
    // The instrument answers the first request, the write, and stays silent after it.
    SilenceAfter(1);
    Press(ui().BTN_SetAssembly);
    EXPECT_EQ(Commands(), (std::vector<int> { 19, 16 }));
    EXPECT_EQ(instrument->State().assemblyNumber, 123u);
    // Only the write's line appears. The failed read-back adds no line and shows through the
    // comm-failure path instead.
    EXPECT_EQ(MessageLines(), QStringList { "Set assembly ok!" });
    ExpectCommFailure();
    EXPECT_FALSE(ui().BTN_SetAssembly->isEnabled());
}

} // namespace
} // namespace lw::test
