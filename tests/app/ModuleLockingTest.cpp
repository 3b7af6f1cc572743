// Locking and unlocking the module controls, and the alarm-current row by window width.
#include "ModuleLocking.h"
#include "CommandContext.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace lw {
namespace {

// The platform is declared before the window, as in FormTest, so the window gets a reference to an
// object that already exists. In() is a linear scan that compares each C string with the QString
// through QLatin1String.
class ModuleLockingTest : public ::testing::Test {
protected:
    test::TestPlatform platform;
    THart6Com window { platform };

    QWidget* Control(const char* name) const { return window.Control(QString::fromLatin1(name)); }
    static bool In(std::span<const char* const> names, const QString& name)
    {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == QLatin1String(n); });
    }
};

TEST_F(ModuleLockingTest, ListsHoldDistinctControlsOfTheForm)
{
    // Besides the fixed counts, the test requires that the locked names are distinct, that every
    // kept name is also a locked name, and that all three lists name controls that exist on the
    // form.
    const auto locked = ModuleLocking::LockedNames();
    const auto kept = ModuleLocking::KeptDisabledNames();
    EXPECT_EQ(locked.size(), 84u);
    EXPECT_EQ(kept.size(), 19u);
    // The set is built from std::string values, so duplicates are detected by content rather than
    // by pointer.
    EXPECT_EQ(std::set<std::string>(locked.begin(), locked.end()).size(), locked.size());
    for (const char* name : kept)
        EXPECT_TRUE(In(locked, QString::fromLatin1(name))) << name;
    for (auto list : { locked, kept, ModuleLocking::AlarmCurrentNames() })
        for (const char* name : list)
            EXPECT_NE(window.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(ModuleLockingTest, MissingControlFailsLoudly)
{
    // A bare QWidget has none of the named children, so constructing ModuleLocking over it must
    // throw std::logic_error.
    QWidget empty;
    EXPECT_THROW(ModuleLocking { empty }, std::logic_error);
}

TEST_F(ModuleLockingTest, EnableAfterDisableKeepsWriteButtonsAndPortSearchLocked)
{
    // Every control of the lists enabled first, as after edits of every row.
    for (const char* name : ModuleLocking::LockedNames())
        Control(name)->setEnabled(true);

    // DisableModules turns off every locked control, whatever its state was before.
    window.Context().DisableModules();
    for (const char* name : ModuleLocking::LockedNames())
        EXPECT_FALSE(Control(name)->isEnabled()) << name;

    // EnableModules turns back on every locked control except the kept ones. The names checked
    // next are among those that stay off, the port-search pair included.
    window.Context().EnableModules();
    for (const char* name : ModuleLocking::LockedNames()) {
        const bool kept = In(ModuleLocking::KeptDisabledNames(), QString::fromLatin1(name));
        EXPECT_EQ(Control(name)->isEnabled(), !kept) << name;
    }
    for (const char* name : { "COMBO_FindCom", "BTN_FindCom", "BTN_SetAddr", "BTN_StopAutoRead", "BTN_SetDamp",
             "BTN_WriteAlarmCurrrent", "BTN_Set_HARTAddr" })
        EXPECT_FALSE(Control(name)->isEnabled()) << name;
}

// Controls on neither list are flipped away from their start state first. Then an enable, disable,
// enable sequence runs, and every flipped state must survive all three calls.
TEST_F(ModuleLockingTest, ControlsOutsideTheListsKeepTheirState)
{
    // Flip each of them away from its start state; neither operation may undo that.
    const std::vector<const char*> outside
        = { "BTN_DACZero", "BTN_DACGain", "BTN_EnterBurst", "BTN_ExitBurst", "ClearBtn", "QuitBtn", "PasswordEdt",
              "Button2", "RepeatNumEdt", "GapTimeEdt", "EDT_MfrName", "Memo1", "EDT_OutValue", "MasterRadioGrp" };
    std::vector<bool> flipped;
    for (const char* name : outside) {
        Control(name)->setEnabled(!Control(name)->isEnabled());
        flipped.push_back(Control(name)->isEnabled());
    }
    window.Context().EnableModules();
    window.Context().DisableModules();
    window.Context().EnableModules();
    for (std::size_t i = 0; i < outside.size(); ++i)
        EXPECT_EQ(Control(outside[i])->isEnabled(), flipped[i]) << outside[i];
}

// Only 1105 shows the alarm-current row. 1104, one pixel narrower, hides it, which shows the test
// is an exact match and not a threshold. The saturation row stays visible at every width.
TEST_F(ModuleLockingTest, AlarmCurrentRowShownExactlyAtWidth1105)
{
    for (int width : { 864, 1105, 1188, 1104 }) {
        window.State().WindowWidth = width;
        window.ApplyWindowWidth();
        EXPECT_EQ(window.width(), width);
        for (const char* name : ModuleLocking::AlarmCurrentNames())
            EXPECT_EQ(Control(name)->isVisibleTo(&window), width == 1105) << name << " at " << width;
        EXPECT_TRUE(Control("EDT_HighSaCurrent")->isVisibleTo(&window));
    }
}

} // namespace
} // namespace lw
