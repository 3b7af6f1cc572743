// Writing the polling address (command 6) and reading and writing the long-address fields
// (commands 0, 227 and 193) on the simulated instrument.
#include "AddressModule.h"
#include "InstrumentWindow.h"

namespace lw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An instrument whose command 0 gives data bytes 17-18 = 00 5a, 1-2 = e1 7c and 9-11 = 00 01 00.
class AddressTest : public InstrumentWindowTest {
protected:
    AddressTest()
    {
        config.manufacturerCode = 0x005A;
        config.manufacturerId = 0xE1;
        config.deviceType = 0x7C;
        config.deviceId = 0x000100;
    }
};

TEST_F(AddressTest, PollingAddressWrite)
{
    Connect();
    struct Case {
        const char* text;
        QStringList lines;
        std::optional<std::uint8_t> sent; // command 6 data byte
        int pollingAddress; // afterwards
    };
    const Case cases[] = {
        { "6", { "Set polling address ok!" }, 0x06, 6 },
        { " 63 ", { "Set polling address ok!" }, 0x3F, 63 },
        { "0", { "Set polling address ok!" }, 0x00, 0 },
        { "64", { "Enter Addr: H5:0~15; H7:0~63." }, std::nullopt, 0 },
        { "-1", { "Enter Addr: H5:0~15; H7:0~63." }, std::nullopt, 0 },
        { "", { "Please enter polling address!" }, std::nullopt, 0 },
        { " \t", { "Please enter polling address!" }, std::nullopt, 0 },
        { "1a", { "Invalid polling address!" }, std::nullopt, 0 },
        { "0x10", { "Invalid polling address!" }, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui().EDT_ShortAddr->setText(QString::fromLatin1(c.text));
        Reset();
        Press(ui().BTN_SetAddr);

        EXPECT_EQ(MessageLines(), c.lines);
        const auto requests = instrument->Requests();
        if (c.sent) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].command, 6);
            EXPECT_TRUE(requests[0].longFrame);
            EXPECT_EQ(requests[0].data, Bytes { *c.sent });
            EXPECT_EQ(instrument->State().pollingAddress, *c.sent);
            EXPECT_FALSE(ui().BTN_SetAddr->isEnabled());
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(window->State().PollingAddress, c.pollingAddress);
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
    }
}

TEST_F(AddressTest, RefusedPollingAddressIsReportedAndStillTaken)
{
    config.universalRevision = 5; // takes 0..15 only
    Connect();
    ui().EDT_ShortAddr->setText(QStringLiteral("20"));
    Press(ui().BTN_SetAddr);
    EXPECT_EQ(MessageLines(), QStringList { "Invalid selection." });
    EXPECT_EQ(window->State().PollingAddress, 20);
    EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
}

TEST_F(AddressTest, SetAddrEnabledOnlyForAnotherAddress)
{
    Connect(); // polling address 0
    struct Step {
        const char* text;
        bool enabled;
    };
    const Step steps[] = {
        { "5", true }, { "0", false }, { " 7 ", true }, { "", true }, // an empty edit leaves the button as it was
        { "abc", false }, { "  ", false }, { "99", true }, // the range is checked on the press
    };
    for (const Step& s : steps) {
        ui().EDT_ShortAddr->setText(QString::fromLatin1(s.text));
        EXPECT_EQ(ui().BTN_SetAddr->isEnabled(), s.enabled) << '"' << s.text << '"';
    }
}

TEST_F(AddressTest, ReadFillsTheFieldsAndLeavesWriteDisabled)
{
    Connect();
    ui().EDT_MfrName2->setText(QStringLiteral("ffff"));
    Reset();
    QTest::mouseClick(ui().BTN_Read_HARTAddr, Qt::LeftButton);

    const auto requests = instrument->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 0);
    EXPECT_TRUE(requests[0].longFrame);
    EXPECT_EQ(requests[0].preambles, 5);
    EXPECT_EQ(ui().EDT_MfrName2->text(), "005a");
    EXPECT_EQ(ui().EDT_DeviceType2->text(), "e17c");
    EXPECT_EQ(ui().EDT_SerialNum2->text(), "000100");
    EXPECT_FALSE(ui().BTN_Set_HARTAddr->isEnabled());
    EXPECT_TRUE(MessageLines().isEmpty());

    // Any edit of a field enables "Write" again.
    ui().EDT_SerialNum2->setText(QStringLiteral("x"));
    EXPECT_TRUE(ui().BTN_Set_HARTAddr->isEnabled());
}

// A revision 5 reply ends before the manufacturer identification: that edit keeps its text,
// the two fields the reply carries are filled, and nothing is logged.
TEST_F(AddressTest, ReadOfAnOlderRevisionLeavesTheManufacturerIdAsItWas)
{
    config.universalRevision = 5;
    Connect();
    ui().EDT_MfrName2->setText(QStringLiteral("ffff"));
    Reset();
    Press(ui().BTN_Read_HARTAddr);

    EXPECT_EQ(ui().EDT_MfrName2->text(), "ffff");
    EXPECT_EQ(ui().EDT_DeviceType2->text(), "e17c");
    EXPECT_EQ(ui().EDT_SerialNum2->text(), "000100");
    EXPECT_TRUE(MessageLines().isEmpty());
}

TEST_F(AddressTest, LongAddressWrite)
{
    const Bytes key { 0x0C, 0x04, 0x84, 0x07, 0x98, 0x25 };
    struct Case {
        const char* mfr;
        const char* type;
        const char* id;
        bool writeProtected;
        Bytes data227; // empty: nothing sent
        Bytes tail193; // after the access code
        QStringList lines;
    };
    const Case cases[] = {
        { "005a", "e17c", "000100", false, { 0x06, 0x00, 0x5A }, { 0xE1, 0x7C, 0x00, 0x00, 0x01, 0x00 },
            { "Set manufactor id ok!", "Set long address ok!" } },
        // Reading stops after four (six) digits or at the first character that is not one.
        { " 5a", "12345", "abcdef7", false, { 0x06, 0x00, 0x5A }, { 0x12, 0x34, 0x00, 0xAB, 0xCD, 0xEF },
            { "Set manufactor id ok!", "Set long address ok!" } },
        { "1x", "7C-", "FFg", false, { 0x06, 0x00, 0x01 }, { 0x00, 0x7C, 0x00, 0x00, 0x00, 0xFF },
            { "Set manufactor id ok!", "Set long address ok!" } },
        // A refused manufacturer id does not stop the long-address write.
        { "005a", "e17c", "000100", true, { 0x06, 0x00, 0x5A }, { 0xE1, 0x7C, 0x00, 0x00, 0x01, 0x00 },
            { "In write protect mode.", "In write protect mode." } },
        // A field without a leading hex digit: nothing at all goes out.
        { "xyz", "e17c", "000100", false, {}, {}, { "Invalid manufactor id!" } },
        { "005a", "", "000100", false, {}, {}, { "Invalid device type!" } },
        { "005a", "e17c", "-1", false, {}, {}, { "Invalid device id!" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mfr << "/" << c.type << "/" << c.id);
        Connect();
        instrument->State().writeProtected = c.writeProtected;
        ui().EDT_MfrName2->setText(QString::fromLatin1(c.mfr));
        ui().EDT_DeviceType2->setText(QString::fromLatin1(c.type));
        ui().EDT_SerialNum2->setText(QString::fromLatin1(c.id));
        ASSERT_TRUE(ui().BTN_Set_HARTAddr->isEnabled());
        QTest::mouseClick(ui().BTN_Set_HARTAddr, Qt::LeftButton);

        const auto requests = instrument->Requests();
        if (c.data227.empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0].command, 227);
            EXPECT_EQ(requests[0].data, c.data227);
            EXPECT_EQ(requests[1].command, 193);
            Bytes data193 = key;
            data193.insert(data193.end(), c.tail193.begin(), c.tail193.end());
            EXPECT_EQ(requests[1].data, data193);
            // Both still go to the address found at connect.
            EXPECT_EQ(requests[1].address, requests[0].address);
        }
        EXPECT_EQ(MessageLines(), c.lines);
        // A refused field keeps "Write" for the corrected entry; a completed write disables it.
        EXPECT_EQ(ui().BTN_Set_HARTAddr->isEnabled(), c.data227.empty());
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        window.reset();
    }
}

// Without an instrument on line a refused field changes no control: the module lock is not
// touched, so nothing of the connected state is unlocked.
TEST_F(AddressTest, RefusedFieldWithoutAnInstrumentLeavesTheControlsAlone)
{
    StartWindow();
    ui().EDT_MfrName2->setText(QStringLiteral("xyz"));
    QTest::mouseClick(ui().BTN_Set_HARTAddr, Qt::LeftButton);
    EXPECT_EQ(MessageLines(), QStringList { "Invalid manufactor id!" });
    for (QWidget* locked : std::initializer_list<QWidget*> {
             ui().BTN_Connect, ui().BTN_SearchAddr, ui().BTN_AutoRead, ui().BTN_OpenCom, ui().BTN_ReadRange })
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    EXPECT_TRUE(instrument->Writes().empty());
}

TEST_F(AddressTest, FailedManufacturerWriteEndsTheSequence)
{
    Connect();
    ui().RepeatNumEdt->setText(QStringLiteral("1"));
    QTest::mouseClick(ui().BTN_Read_HARTAddr, Qt::LeftButton);
    Reset();
    instrument->InjectFault(FaultKind::Silence);
    Press(ui().BTN_Set_HARTAddr);

    EXPECT_EQ(instrument->Commands(), std::vector<int> { 227 });
    EXPECT_EQ(platform.dialogs, std::vector<QString> { kTipsCaption + u'|' + kReconnectText });
    EXPECT_FALSE(instrument->IsOpen());
    EXPECT_TRUE(ui().BTN_FindCom->isEnabled());
    EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
    EXPECT_TRUE(MessageLines().isEmpty());
}

} // namespace
} // namespace lw::test
