// The long tag (commands 20 and 22) and burst mode (105, 108 and 109) on the simulated
// transmitter, with the "Burst Mode" indicator following the burst bit of the frames it receives.
#include "DeviceWindow.h"

#include <QRadioButton>

#include <array>
#include <utility>
#include <vector>

namespace lw::test {
namespace {

class BurstTest : public DeviceWindowTest {
protected:
    // The indicator, "Exit Burst Mode" and "Enter Burst Mode" agree with the burst bit.
    void ExpectBurstControls(bool on)
    {
        EXPECT_EQ(ui().BurstStatus->isChecked(), on);
        EXPECT_EQ(ui().BTN_ExitBurst->isEnabled(), on);
        EXPECT_EQ(ui().BTN_EnterBurst->isEnabled(), !on);
    }
};

TEST_F(BurstTest, LongTagWriteSendsThirtyTwoBytes)
{
    struct Case {
        QString tag;
        QStringList lines;
        Bytes sent; // empty: nothing sent
    };
    auto padded = [](std::string_view hex) {
        Bytes bytes = FromHex(hex);
        bytes.resize(32, 0x20);
        return bytes;
    };
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    const QByteArray fullBytes = full.toLatin1();
    const Case cases[] = {
        { QStringLiteral("PT-101"), { "Set long tag ok!" }, padded("50542d313031") },
        { QString(), { "Set long tag ok!" }, padded("") },
        { full, { "Set long tag ok!" }, Bytes(fullBytes.begin(), fullBytes.end()) },
        // One byte per character up to 0xFF; beyond that there is no byte for it.
        { QStringLiteral("Dr\u00fcck"), { "Set long tag ok!" }, padded("4472fc636b") },
        { QStringLiteral("P\u03a9"), { "Long tag character not allowed!" }, {} },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        ui().EDT_LongTag->setText(QStringLiteral("x"));
        ui().EDT_LongTag->setText(c.tag);
        Reset();
        QTest::mouseClick(ui().BTN_WriteLongTag, Qt::LeftButton);

        EXPECT_EQ(MessageLines(), c.lines);
        if (c.sent.empty()) {
            EXPECT_TRUE(NothingSent());
        } else {
            EXPECT_EQ(SentData(22), c.sent);
            EXPECT_TRUE(std::equal(c.sent.begin(), c.sent.end(), instrument->State().longTag.begin()));
        }
        EXPECT_EQ(ui().BTN_WriteLongTag->isEnabled(), c.sent.empty());
    }
}

TEST_F(BurstTest, LongTagReadEndsAtAZeroByte)
{
    struct Case {
        std::string stored; // padded with blanks to 32
        QString shown;
    };
    const Case cases[] = {
        { "", QString(32, u' ') },
        { "PT-101", QStringLiteral("PT-101") + QString(26, u' ') },
        { std::string("PT-10\0xyz", 9), QStringLiteral("PT-10") },
        { std::string("\0", 1), QString() },
    };
    Connect();
    for (const Case& c : cases) {
        auto& tag = instrument->State().longTag;
        tag.fill(' ');
        std::copy(c.stored.begin(), c.stored.end(), tag.begin());
        ui().EDT_LongTag->setText(QStringLiteral("old"));
        Reset();
        QTest::mouseClick(ui().BTN_ReadLongTag, Qt::LeftButton);

        EXPECT_TRUE(SentData(20).empty());
        EXPECT_EQ(ui().EDT_LongTag->text(), c.shown);
        EXPECT_EQ(MessageLines(), QStringList { "Read long tag ok!" });
        EXPECT_FALSE(ui().BTN_WriteLongTag->isEnabled());
    }
}

TEST_F(BurstTest, CommandButtonsSendTheirTag)
{
    Connect();
    struct Case {
        QPushButton* button;
        std::uint8_t tag;
        const char* line;
    };
    const Case cases[] = {
        { ui().Command2Btn, 2, "Set command 2# ok!" },
        { ui().Command3Btn, 3, "Set command 3# ok!" },
        { ui().Command1Btn, 1, "Set command 1# ok!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int { c.tag });
        Reset();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(SentData(108), Bytes { c.tag });
        EXPECT_EQ(MessageLines(), QStringList { c.line });
        EXPECT_EQ(instrument->State().burstCommand, c.tag);
    }
}

// Enter and exit: the controls follow the burst bit of the replies (and of the instrument's
// burst frames meanwhile), not the button pressed.
TEST_F(BurstTest, IndicatorFollowsTheBurstBitOfTheReplies)
{
    Connect();
    ExpectBurstControls(false);

    QTest::mouseClick(ui().BTN_EnterBurst, Qt::LeftButton);
    EXPECT_EQ(SentData(109), Bytes { 0x01 });
    EXPECT_EQ(MessageLines(), QStringList { "Enter burst mode!" });
    EXPECT_TRUE(instrument->State().burstMode);
    ExpectBurstControls(true);

    // Another command's reply still carries the bit; the burst frames do not disturb the read.
    Reset();
    QTest::mouseClick(ui().BTN_ReadLongTag, Qt::LeftButton);
    EXPECT_EQ(MessageLines(), QStringList { "Read long tag ok!" });
    ExpectBurstControls(true);

    Reset();
    QTest::mouseClick(ui().BTN_ExitBurst, Qt::LeftButton);
    EXPECT_EQ(SentData(109), Bytes { 0x00 });
    EXPECT_EQ(MessageLines(), QStringList { "Exit burst mode!" });
    ExpectBurstControls(false);

    // The instrument switching burst mode by other means: the next reply sets the controls.
    instrument->State().burstMode = true;
    QTest::mouseClick(ui().BTN_ReadCutOff, Qt::LeftButton);
    ExpectBurstControls(true);
    instrument->State().burstMode = false;
    QTest::mouseClick(ui().BTN_ReadCutOff, Qt::LeftButton);
    ExpectBurstControls(false);
}

TEST_F(BurstTest, BurstWritesRefusedWhileProtected)
{
    Connect();
    instrument->State().writeProtected = 1;
    for (QPushButton* button : { ui().BTN_EnterBurst, ui().Command2Btn }) {
        SCOPED_TRACE(button->objectName().toStdString());
        Reset();
        Press(button);
        EXPECT_EQ(MessageLines(), QStringList { "In write protect mode." });
    }
    EXPECT_FALSE(instrument->State().burstMode);
    EXPECT_EQ(instrument->State().burstCommand, 1);
    ExpectBurstControls(false);
}

// Another maker's instrument: from revision 7 it may burst several messages, and "Exit burst
// mode" ends every one that bursts (105 tells which); before revision 7 it has one, ended as
// ever.
class OtherMakersBurstTest : public BurstTest {
protected:
    void StartAs(int revision)
    {
        window.reset(); // a new instrument for each case: the old window goes first
        config = {};
        config.universalRevision = revision;
        config.manufacturerId = revision >= 7 ? 0xF9 : 0x26;
        config.deviceType = revision >= 7 ? 0xFD : 0x07;
        config.manufacturerCode = 0x00F9;
        Connect();
    }
    std::vector<std::pair<int, Bytes>> Sent() const
    {
        std::vector<std::pair<int, Bytes>> out;
        for (const auto& r : instrument->Requests())
            out.emplace_back(r.command, r.data);
        return out;
    }
};

TEST_F(OtherMakersBurstTest, ExitBurstEndsEveryBurstingMessage)
{
    using Frames = std::vector<std::pair<int, Bytes>>;
    const Frames readAll { { 105, { 0 } }, { 105, { 1 } }, { 105, { 2 } } };
    auto then = [](Frames a, const Frames& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        int revision;
        std::array<bool, 3> bursting;
        std::uint8_t refused105 = 0; // the instrument's response code to 105, 0: answered
        Frames sent;
    };
    const Case cases[] = {
        { "messages 0 and 1", 7, { true, true, false }, 0, then(readAll, { { 109, { 0, 0 } }, { 109, { 0, 1 } } }) },
        // Message 0 is ended whatever it does, as on an instrument of one message.
        { "messages 1 and 2", 7, { false, true, true }, 0,
            then(readAll, { { 109, { 0, 0 } }, { 109, { 0, 1 } }, { 109, { 0, 2 } } }) },
        { "none", 7, { false, false, false }, 0, then(readAll, { { 109, { 0, 0 } } }) },
        // An instrument that cannot tell its messages: message 0, by number.
        { "105 not implemented", 7, { true, false, false }, 64, { { 105, { 0 } }, { 109, { 0, 0 } } } },
        // Before revision 7: the one request of old.
        { "HART 5", 5, { true, false, false }, 0, { { 109, { 0 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAs(c.revision);
        auto& state = instrument->State();
        for (int m = 0; m < state.BurstMessageCount(); ++m)
            state.BurstOn(m) = c.bursting[m];
        state.burstMessages[1].command = 2;
        if (c.refused105 != 0)
            state.refusedCommands[105] = c.refused105;
        Press(ui().BTN_ExitBurst);

        EXPECT_EQ(Sent(), c.sent);
        EXPECT_FALSE(state.Bursting());
        EXPECT_EQ(MessageLines(), QStringList { "Exit burst mode!" });
        // The next reply tells the window the instrument has stopped.
        QTest::mouseClick(ui().BTN_ReadLongTag, Qt::LeftButton);
        ExpectBurstControls(false);
    }
}

TEST_F(OtherMakersBurstTest, ARefusalStopsTheExitAndIsReported)
{
    StartAs(7);
    auto& state = instrument->State();
    state.burstMode = true;
    state.burstMessages[2].on = true;
    state.writeProtected = 1;
    Press(ui().BTN_ExitBurst);

    // The first 109 is refused: nothing more is sent, and the log says why.
    EXPECT_EQ(Sent(),
        (std::vector<std::pair<int, Bytes>> { { 105, { 0 } }, { 105, { 1 } }, { 105, { 2 } }, { 109, { 0, 0 } } }));
    EXPECT_EQ(MessageLines(), QStringList { "In write protect mode." });
    EXPECT_TRUE(state.burstMode);
    EXPECT_TRUE(state.burstMessages[2].on);
}

TEST_F(OtherMakersBurstTest, EnterAndCommandNameMessageZero)
{
    StartAs(7);
    Press(ui().Command2Btn);
    EXPECT_EQ(SentData(108), (Bytes { 2, 0 }));
    EXPECT_EQ(MessageLines(), QStringList { "Set command 2# ok!" });

    Reset();
    Press(ui().BTN_EnterBurst);
    EXPECT_EQ(SentData(109), (Bytes { 1, 0 }));
    EXPECT_EQ(MessageLines(), QStringList { "Enter burst mode!" });
    EXPECT_TRUE(instrument->State().burstMode);
    EXPECT_EQ(instrument->State().burstCommand, 2);
    EXPECT_FALSE(instrument->State().burstMessages[1].on);
    ExpectBurstControls(true);
}

} // namespace
} // namespace lw::test
