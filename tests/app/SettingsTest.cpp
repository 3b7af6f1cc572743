// The settings store: restored at start, written back only by the three link-setting
// handlers and the width helper, never at start or close.
#include "Link.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lw {
namespace {

bool AlarmRowVisible(const THart6Com& window)
{
    return window.Control(QStringLiteral("EDT_HighAlarmCurrent"))->isVisibleTo(&window);
}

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
        window.close();
    }
    EXPECT_TRUE(platform.SettingsFile().isEmpty());
}

TEST(SettingsTest, StoredValuesAreRestoredAndStartAndCloseLeaveTheFileAlone)
{
    test::TestPlatform platform;
    platform.Store(QStringLiteral("MasterRadioGrp"), 0);
    platform.Store(QStringLiteral("GapTimeEdt"), QStringLiteral("25"));
    platform.Store(QStringLiteral("RepeatNumEdt"), QStringLiteral("7"));
    platform.Store(QStringLiteral("width_size"), 1105);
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
        ui.QuitBtn->click();
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_EQ(platform.SettingsFile(), before);
}

TEST(SettingsTest, UnreadableStoredNumbersFallBackToDefaults)
{
    test::TestPlatform platform;
    platform.Store(QStringLiteral("MasterRadioGrp"), QStringLiteral("x"));
    platform.Store(QStringLiteral("width_size"), QStringLiteral("wide"));
    THart6Com window(platform);
    EXPECT_TRUE(window.Form().MasterRadioGrpItem1->isChecked());
    EXPECT_EQ(window.width(), 864);
}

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
    EXPECT_FALSE(platform.Stored(QStringLiteral("GapTimeEdt")).isValid());
}

TEST(SettingsTest, GapTimeIsStoredOnEveryChange)
{
    test::TestPlatform platform;
    THart6Com window(platform);
    window.Form().GapTimeEdt->clear();
    QTest::keyClicks(window.Form().GapTimeEdt, "30");
    EXPECT_EQ(platform.Stored(QStringLiteral("GapTimeEdt")).toString(), u"30");
    EXPECT_FALSE(platform.Stored(QStringLiteral("RepeatNumEdt")).isValid());
    EXPECT_FALSE(platform.Stored(QStringLiteral("MasterRadioGrp")).isValid());
}

TEST(SettingsTest, RetryCountTakesOnlyIntegers)
{
    struct Case {
        const char* text;
        int retryCount; // afterwards, starting from 3
        const char* stored; // nullptr: nothing stored
    };
    const Case cases[] = {
        { "5", 5, "5" },
        { "0", 0, "0" },
        { "-2", -2, "-2" },
        { "a", 3, nullptr },
        { "5x", 3, nullptr },
        { "", 3, nullptr },
        { "   ", 3, nullptr },
        { "\t", 3, nullptr },
    };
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
    }
}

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
