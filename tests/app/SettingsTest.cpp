// The settings store: restored at start, written back only by the three link-setting
// handlers and the width helper, never at start or close.
#include "Link.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace lw {
namespace {

// Asks isVisibleTo(&window) rather than isVisible(), so the answer is relative to the window and
// holds even before the window is shown. In these tests the alarm row shows at a width of 1105 and
// is hidden at 864 and 1188.
bool AlarmRowVisible(const THart6Com& window)
{
    return window.Control(QStringLiteral("EDT_HighAlarmCurrent"))->isVisibleTo(&window);
}

// A fresh TestPlatform has no settings file at all, so every value the window shows here comes
// from its built-in defaults: item 1 (not the primary master), gap 18, three retries and width
// 864.
TEST(SettingsTest, FirstStartOnEmptyStoreUsesDefaultsAndWritesNothing)
{
    test::TestPlatform platform;
    {
        THart6Com window(platform);
        const Ui::THart6Com& ui = window.Form();
        EXPECT_TRUE(ui.MasterRadioGrpItem1->isChecked());
        EXPECT_FALSE(window.State().PrimaryMaster);
        EXPECT_EQ(ui.GapTimeEdt->text(), u"18");
        EXPECT_EQ(ui.RepeatNumEdt->text(), u"3");
        EXPECT_EQ(window.State().WindowWidth, 864);
        EXPECT_EQ(window.width(), 864);
        EXPECT_FALSE(AlarmRowVisible(window));
        EXPECT_EQ(window.RetryCount(), 3);
        EXPECT_EQ(window.GetLink().Receiver().Rt1(), 380) << "secondary master's timing before any command";
        window.show();
        // Showing and closing the window gives any write at show or close a chance to happen
        // before the check below.
        window.close();
    }
    // The closing brace destroys the window first, so a write at close or in the destructor would
    // also reach the file; SettingsFile() is empty only while the file does not exist.
    EXPECT_TRUE(platform.SettingsFile().isEmpty());
}

// The four keys are seeded before the window exists: "MasterRadioGrp" 0 selects item 0 and makes
// the window primary master, and the two edits and the width take the stored values as they are.
TEST(SettingsTest, StoredValuesAreRestoredAndStartAndCloseLeaveTheFileAlone)
{
    test::TestPlatform platform;
    platform.Store(QStringLiteral("MasterRadioGrp"), 0);
    platform.Store(QStringLiteral("GapTimeEdt"), QStringLiteral("25"));
    platform.Store(QStringLiteral("RepeatNumEdt"), QStringLiteral("7"));
    platform.Store(QStringLiteral("width_size"), 1105);
    // The byte snapshot is taken after seeding, so any later write that changes the file's
    // contents breaks the comparison at the end.
    const QByteArray before = platform.SettingsFile();
    {
        THart6Com window(platform);
        const Ui::THart6Com& ui = window.Form();
        EXPECT_TRUE(ui.MasterRadioGrpItem0->isChecked());
        EXPECT_TRUE(window.State().PrimaryMaster);
        EXPECT_EQ(window.GetLink().Receiver().Rt1(), 305) << "primary master's timing before any command";
        EXPECT_EQ(ui.GapTimeEdt->text(), u"25");
        EXPECT_EQ(ui.RepeatNumEdt->text(), u"7");
        EXPECT_EQ(window.width(), 1105);
        EXPECT_TRUE(AlarmRowVisible(window));
        window.show();
        // Quit is expected to hide the window, and destroying it must still leave the bytes
        // untouched.
        ui.QuitBtn->click();
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_EQ(platform.SettingsFile(), before);
}

// Values that are not numbers give the same results as an empty store: item 1 and width 864.
TEST(SettingsTest, UnreadableStoredNumbersFallBackToDefaults)
{
    test::TestPlatform platform;
    platform.Store(QStringLiteral("MasterRadioGrp"), QStringLiteral("x"));
    platform.Store(QStringLiteral("width_size"), QStringLiteral("wide"));
    THart6Com window(platform);
    EXPECT_TRUE(window.Form().MasterRadioGrpItem1->isChecked());
    EXPECT_EQ(window.width(), 864);
}

// Each click on an item sets the role, changes the receiver's Rt1 (305 for item 0, 380 for item 1)
// and writes that item's index under "MasterRadioGrp".
TEST(SettingsTest, MasterClickSetsRoleAndStoresTheItem)
{
    test::TestPlatform platform;
    THart6Com window(platform);
    const Ui::THart6Com& ui = window.Form();
    QTest::mouseClick(ui.MasterRadioGrpItem0, Qt::LeftButton, {}, QPoint(8, 9)); // on the indicator
    EXPECT_TRUE(window.State().PrimaryMaster);
    EXPECT_EQ(window.GetLink().Receiver().Rt1(), 305);
    EXPECT_EQ(platform.Stored(QStringLiteral("MasterRadioGrp")).toInt(), 0);
    QTest::mouseClick(ui.MasterRadioGrpItem1, Qt::LeftButton, {}, QPoint(8, 9));
    EXPECT_FALSE(window.State().PrimaryMaster);
    EXPECT_EQ(window.GetLink().Receiver().Rt1(), 380);
    EXPECT_EQ(platform.Stored(QStringLiteral("MasterRadioGrp")).toInt(), 1);
    // A click writes only its own key; the gap time never reaches the store.
    EXPECT_FALSE(platform.Stored(QStringLiteral("GapTimeEdt")).isValid());
}

TEST(SettingsTest, GapTimeIsStoredOnEveryChange)
{
    test::TestPlatform platform;
    THart6Com window(platform);
    // clear() and each typed character are all changes of the text; only the last stored value is
    // checked, and it must be the full "30".
    window.Form().GapTimeEdt->clear();
    QTest::keyClicks(window.Form().GapTimeEdt, "30");
    EXPECT_EQ(platform.Stored(QStringLiteral("GapTimeEdt")).toString(), u"30");
    // Typing the gap time must not write the other link settings.
    EXPECT_FALSE(platform.Stored(QStringLiteral("RepeatNumEdt")).isValid());
    EXPECT_FALSE(platform.Stored(QStringLiteral("MasterRadioGrp")).isValid());
}

// Whole numbers from 1 to 10 are taken and stored; below, no attempt would be sent at all, and
// above, a dead line holds the window for many seconds before the question comes.
TEST(SettingsTest, RetryCountTakesOnlyIntegersInItsRange)
{
    struct Case {
        const char* text;
        int retryCount; // afterwards, starting from 3
        const char* stored; // nullptr: nothing stored
        const char* logged; // nullptr: nothing logged
    };
    // A rejected entry leaves the retry count at its default of 3 and stores nothing. Only a
    // number outside 1 to 10 is logged; text that is not a whole number, including empty and
    // whitespace-only text, is dropped without a word.
    const Case cases[] = {
        { "5", 5, "5", nullptr },
        { "1", 1, "1", nullptr },
        { "10", 10, "10", nullptr },
        { "0", 3, nullptr, "Retry count 0 is out of range (1 to 10)." },
        { "-2", 3, nullptr, "Retry count -2 is out of range (1 to 10)." },
        { "30", 3, nullptr, "Retry count 30 is out of range (1 to 10)." },
        { "a", 3, nullptr, nullptr },
        { "5x", 3, nullptr, nullptr },
        { "", 3, nullptr, nullptr },
        { "   ", 3, nullptr, nullptr },
        { "\t", 3, nullptr, nullptr },
    };
    // Each case gets a fresh platform and window, so the store starts empty and the log holds only
    // what this one change produced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::TestPlatform platform;
        THart6Com window(platform);
        window.Form().RepeatNumEdt->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(window.RetryCount(), c.retryCount);
        const QVariant stored = platform.Stored(QStringLiteral("RepeatNumEdt"));
        if (c.stored == nullptr)
            EXPECT_FALSE(stored.isValid());
        else
            EXPECT_EQ(stored.toString(), QLatin1String(c.stored));
        // The log must hold exactly that line, or nothing at all.
        EXPECT_EQ(window.Form().Memo1->toPlainText(), QLatin1String(c.logged ? c.logged : ""));
    }
}

// The HART-IP reply time-out: whole ms from 1000 to 60000 are taken and stored, anything else is
// not (out of range: said); a stored value is restored, one out of range gives way to 3000.
TEST(SettingsTest, IpReplyTimeoutTakesWholeMsInItsRange)
{
    const struct {
        const char* text;
        int timeout;
        const char* logged;
    } typed[] = {
        { "5000", 5000, nullptr },
        { "1000", 1000, nullptr },
        { "60000", 60000, nullptr },
        { "999", 3000, "IP reply time-out 999 is out of range (1000 to 60000)." },
        { "60001", 3000, "IP reply time-out 60001 is out of range (1000 to 60000)." },
        { "2.5", 3000, nullptr },
        { "", 3000, nullptr },
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text);
        test::TestPlatform platform;
        THart6Com window(platform);
        auto* edit = window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"));
        ASSERT_NE(edit, nullptr);
        // Before anything is typed, the edit shows the default of 3000.
        EXPECT_EQ(edit->text(), u"3000");
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(window.State().IpReplyTimeoutMs, c.timeout);
        const QVariant stored = platform.Stored(QStringLiteral("IpReplyTimeoutEdt"));
        // Nothing is stored when the text is rejected. Every case in the table that ends at 3000
        // is such a rejection, so a result of 3000 also means nothing was written.
        if (c.logged != nullptr || c.timeout == 3000)
            EXPECT_FALSE(stored.isValid());
        else
            EXPECT_EQ(stored.toInt(), c.timeout);
        EXPECT_EQ(window.Form().Memo1->toPlainText(), QLatin1String(c.logged ? c.logged : ""));
    }
    // Restoring: "7000" is taken as it is, while "500" (below 1000) and "x" (not a number) both
    // give 3000. The edit shows the value in use, and the file stays byte for byte as seeded.
    for (const auto& [stored, restored] : { std::pair { "7000", 7000 }, { "500", 3000 }, { "x", 3000 } }) {
        SCOPED_TRACE(stored);
        test::TestPlatform platform;
        platform.Store(QStringLiteral("IpReplyTimeoutEdt"), QLatin1String(stored));
        const QByteArray before = platform.SettingsFile();
        THart6Com window(platform);
        EXPECT_EQ(window.State().IpReplyTimeoutMs, restored);
        EXPECT_EQ(window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"))->text(), QString::number(restored));
        EXPECT_EQ(platform.SettingsFile(), before) << "restoring writes nothing";
    }
}

// A retry count or gap time out of its range (typed, or stored by hand) stops "Loopwise" and
// "Search Addr." with a log line before anything is sent.
TEST(SettingsTest, OutOfRangeLinkSettingsStopTheSearchBeforeAnythingIsSent)
{
    // The values are seeded with Store(), which skips the edits' own checks, so values the edits
    // would refuse still reach the window at start. The search must check them again itself.
    const struct {
        const char* retries;
        const char* gap;
        const char* logged; // nullptr: the search goes out
    } cases[] = {
        { "3", "18", nullptr },
        { "10", "10", nullptr },
        { "1", "1000", nullptr },
        { "0", "18", "Retry count 0 is out of range (1 to 10)." },
        { "30", "18", "Retry count 30 is out of range (1 to 10)." },
        { "3", "9", "Gap time 9 is out of range (10 to 1000)." },
        { "3", "-1", "Gap time -1 is out of range (10 to 1000)." },
        { "3", "100000", "Gap time 100000 is out of range (10 to 1000)." },
    };
    for (const auto& c : cases) {
        // Each case runs once per button, each time on a fresh platform and window.
        for (const char* button : { "BTN_Connect", "BTN_SearchAddr" }) {
            SCOPED_TRACE(testing::Message() << c.retries << " retries, gap " << c.gap << ", " << button);
            test::TestPlatform platform;
            platform.Store(QStringLiteral("RepeatNumEdt"), QLatin1String(c.retries));
            platform.Store(QStringLiteral("GapTimeEdt"), QLatin1String(c.gap));
            // With one candidate that a probe can open, "Find" offers /dev/ttyUSB0 and "Open"
            // opens it; MakePort records that port in lastPort.
            platform.candidates = { "/dev/ttyUSB0" };
            platform.openable = { "/dev/ttyUSB0" };
            THart6Com window(platform);
            window.show();
            const Ui::THart6Com& ui = window.Form();
            QTest::mouseClick(ui.BTN_FindCom, Qt::LeftButton);
            QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
            ASSERT_NE(platform.lastPort, nullptr);
            // Clearing the log after the port is open leaves only the refusal line, if any, to
            // compare.
            ui.Memo1->clear();
            QTest::mouseClick(window.Control<QPushButton>(QLatin1String(button)), Qt::LeftButton);
            if (c.logged == nullptr) {
                EXPECT_FALSE(platform.lastPort->Writes().empty()) << "the probe went out";
            } else {
                EXPECT_TRUE(platform.lastPort->Writes().empty());
                EXPECT_EQ(ui.Memo1->toPlainText(), QLatin1String(c.logged));
                // A refusal must not leave the connect button disabled.
                EXPECT_TRUE(ui.BTN_Connect->isEnabled()) << "the user can correct it and try again";
            }
        }
    }
}

// A stored width the window cannot sensibly take is replaced by the default, and said.
TEST(SettingsTest, StoredWidthOutOfRangeFallsBackToTheDefault)
{
    // 640 and 1193 are accepted as the bounds; 639, 1194 and anything further out, including 0 and
    // negative widths, give 864.
    const struct {
        int stored;
        int width;
    } cases[] = {
        { 640, 640 },
        { 1105, 1105 },
        { 1193, 1193 },
        { 639, 864 },
        { 1194, 864 },
        { 200000, 864 },
        { 0, 864 },
        { -5, 864 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        test::TestPlatform platform;
        platform.Store(QStringLiteral("width_size"), c.stored);
        THart6Com window(platform);
        EXPECT_EQ(window.width(), c.width);
        EXPECT_EQ(window.State().WindowWidth, c.width);
        // The log stays empty when the stored width is used. Otherwise it holds one line that
        // names the stored value, the accepted range and the fallback.
        EXPECT_EQ(window.Form().Memo1->toPlainText(),
            c.width == c.stored
                ? QString()
                : QStringLiteral("Stored window width %1 is out of range (640 to 1193); 864 is used.").arg(c.stored));
        // The out-of-range value stays in the file: the fallback is used for this run but is never
        // written back.
        EXPECT_EQ(platform.Stored(QStringLiteral("width_size")).toInt(), c.stored) << "nothing written back";
    }
}

// Every writer of the store says so in the log when its value does not reach the file.
TEST(SettingsTest, ASettingThatCannotBeWrittenIsReported)
{
    test::TestPlatform platform;
    // A folder where the file should be: nothing can be written there, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(platform.SettingsPath()));
    THart6Com window(platform);
    const Ui::THart6Com& ui = window.Form();
    // Every failure message ends with this suffix, which names the path that could not be written.
    const QString where = QStringLiteral(" not saved: the file cannot be written (%1).").arg(platform.SettingsPath());
    // Each entry makes one of the four writers run: the master click, the two edit handlers and
    // the width helper.
    const struct {
        const char* name;
        std::function<void()> change;
    } writers[] = {
        { "MasterRadioGrp", [&] { QTest::mouseClick(ui.MasterRadioGrpItem0, Qt::LeftButton, {}, QPoint(8, 9)); } },
        { "GapTimeEdt", [&] { ui.GapTimeEdt->setText(QStringLiteral("25")); } },
        { "RepeatNumEdt", [&] { ui.RepeatNumEdt->setText(QStringLiteral("4")); } },
        { "width_size", [&] { window.WriteWindowWidth(1188); } },
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // The log is cleared before each change, so exactly one message is compared per writer.
        ui.Memo1->clear();
        w.change();
        EXPECT_EQ(ui.Memo1->toPlainText(), QStringLiteral("Setting %1").arg(QLatin1String(w.name)) + where);
    }
    // The retry count of 4 was typed but could not be saved, yet the window still uses it.
    EXPECT_EQ(window.RetryCount(), 4) << "the setting still applies to this run";
}

// The width is written by one window and read back by a second window on the same platform. 1188
// lies within 640 to 1193, so it is restored as it is.
TEST(SettingsTest, WindowWidthHelperStoresTheWidth)
{
    test::TestPlatform platform;
    {
        THart6Com window(platform);
        window.WriteWindowWidth(1188);
    }
    EXPECT_EQ(platform.Stored(QStringLiteral("width_size")).toInt(), 1188);
    THart6Com next(platform);
    EXPECT_EQ(next.width(), 1188);
    EXPECT_FALSE(AlarmRowVisible(next));
}

} // namespace
} // namespace lw
