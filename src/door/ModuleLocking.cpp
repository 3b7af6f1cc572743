/*
 * Resolves the named control lists under the form once, at construction, and then works only
 * through the resolved pointers. DisableModules disables the whole locked list. EnableModules
 * re-enables that list minus the kept-disabled names, skipping any control marked with
 * kBlockedProperty. BlockMakerSpecific sets or clears that mark for each maker-specific control,
 * as does the Write-row wiring. The constructor throws std::logic_error when a name is missing
 * from the form or a kept-disabled name is missing from the locked list, so the lists and the form
 * must agree.
 */
#include "ModuleLocking.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lw {

namespace {

// The size in the type is the count of names; the constructor pairs kLocked[i] with the resolved
// locked_[i], so the order only has to match itself.
constexpr std::array<const char*, 84> kLocked = {
    // Module1-Comm Setting
    "COMBO_FindCom",
    "BTN_FindCom",
    "BTN_OpenCom",
    // Module2-Online
    "BTN_Connect",
    "BTN_SearchAddr",
    "BTN_SetAddr",
    "EDT_ShortAddr",
    // Module4-Process Variables
    "BTN_AutoRead",
    "BTN_StopAutoRead",
    // Module5-Range Setting
    "EDT_RangeUpperLimit",
    "EDT_RangeLowerLimit",
    "EDT_RangeUnit",
    "BTN_PushZero",
    "BTN_PushSpan",
    "BTN_SetRange",
    "BTN_ReadRange",
    // Module6-Sensor Trim
    "EDT_DataHigher",
    "EDT_DataLower",
    "EDT_DataUnit",
    "BTN_TrimLower",
    "BTN_TrimHigher",
    "BTN_ShiftZero",
    "BTN_ReadTrimValue",
    // Module7-Loop Test/Trim
    "EDT_DataCurrent2",
    "EDT_LoopCurrent",
    "BTN_FixCurrent",
    "BTN_ExitFixCurrent",
    // Module8-Burst mode Setting
    "Command1Btn",
    "Command2Btn",
    "Command3Btn",
    // Module9-Common Parameter Setting
    "COMBO_TransferFunction",
    "BTN_ReadTransferFunc",
    "BTN_SetTransferFunc",
    "COMBO_Unit",
    "BTN_ReadUnit",
    "BTN_SetUnit",
    "EDT_DampValue",
    "BTN_ReadDamp",
    "BTN_SetDamp",
    "EDT_Tag",
    "EDT_Descriptor",
    "EDT_Date",
    "BTN_ReadTAG",
    "BTN_SetTAG",
    "EDT_Message",
    "BTN_ReadMsg",
    "BTN_SetMsg",
    "EDT_Assembly",
    "BTN_ReadAssembly",
    "BTN_SetAssembly",
    // Module10-Special Parameter Setting
    "COMBO_Protect",
    "BTN_ReadProtect",
    "BTN_SetProtect",
    "COMBO_Alarm",
    "BTN_ReadAlarm",
    "BTN_SetAlarm",
    "COMBO_Display",
    "BTN_ReadDisplay",
    "BTN_SetDisplay",
    "BTN_ReadSoftVer",
    "EDT_LongTag",
    "EDT_SmallSignalCutoff",
    "BTN_ReadLongTag",
    "BTN_ReadCutOff",
    "BTN_WriteLongTag",
    "BTN_WriteCutOff",
    // Module11-OUT Setting
    "COMBO_OutUnit",
    "EDT_OutURV",
    "EDT_OutLRV",
    "BTN_ReadOutRange",
    "BTN_WriteOutRange",
    // Module12-Alarm/Saturation Current Setting
    "EDT_HighAlarmCurrent",
    "EDT_LowAlarmCurrent",
    "EDT_HighSaCurrent",
    "EDT_LowSaCurrent",
    "BTN_ReadAlarmCurrrent",
    "BTN_ReadSaCurrent",
    "BTN_WriteAlarmCurrrent",
    "BTN_WriteSaCurrent",
    // Module13-Address Setting
    "EDT_MfrName2",
    "EDT_DeviceType2",
    "EDT_SerialNum2",
    "BTN_Read_HARTAddr",
    "BTN_Set_HARTAddr",
};

// Each name here must also be in kLocked; the constructor checks this by count only: 84 locked
// minus 19 kept gives 65 enabled, and any other count throws.
constexpr std::array<const char*, 19> kKeptDisabled = {
    "COMBO_FindCom",
    "BTN_FindCom",
    "BTN_SetAddr",
    "BTN_StopAutoRead",
    // write buttons: enabled only by an edit of their row
    "BTN_SetTransferFunc",
    "BTN_SetUnit",
    "BTN_SetDamp",
    "BTN_SetTAG",
    "BTN_SetMsg",
    "BTN_SetAssembly",
    "BTN_SetProtect",
    "BTN_SetAlarm",
    "BTN_SetDisplay",
    "BTN_WriteLongTag",
    "BTN_WriteCutOff",
    "BTN_WriteOutRange",
    "BTN_WriteAlarmCurrrent",
    "BTN_WriteSaCurrent",
    "BTN_Set_HARTAddr",
};

// Shown or hidden together by UpdateAlarmCurrentVisibility, independently of the locking.
constexpr std::array<const char*, 6> kAlarmCurrent = {
    "L_HighAlarmCurrent",
    "EDT_HighAlarmCurrent",
    "BTN_ReadAlarmCurrrent",
    "BTN_WriteAlarmCurrrent",
    "L_LowAlarmCurrent",
    "EDT_LowAlarmCurrent",
};

// Every control whose handler sends a device-specific command; the trims, the display, the
// protection and alarm writes, the low cutoff, the OUT range, the alarm and saturation currents
// and the long-address write (the value controls too, so that no row's edit enables its Write).
constexpr ModuleLocking::MakerControl kMakerSpecific[] = {
    // Module6-Sensor Trim (the zero shift is command 43)
    { "EDT_DataHigher", 130 },
    { "EDT_DataLower", 131 },
    { "EDT_DataUnit", 130 },
    { "BTN_TrimLower", 131 },
    { "BTN_TrimHigher", 130 },
    { "BTN_ReadTrimValue", 128 },
    // Module10-Special Parameter Setting (protection and alarm are read by command 15)
    { "COMBO_Protect", 192 },
    { "BTN_SetProtect", 192 },
    { "COMBO_Alarm", 135 },
    { "BTN_SetAlarm", 135 },
    { "COMBO_Display", 134 },
    { "BTN_ReadDisplay", 165 },
    { "BTN_SetDisplay", 134 },
    { "BTN_ReadSoftVer", 172 },
    { "EDT_SmallSignalCutoff", 219 },
    { "BTN_ReadCutOff", 218 },
    { "BTN_WriteCutOff", 219 },
    // Module11-OUT Setting
    { "COMBO_OutUnit", 215 },
    { "EDT_OutURV", 215 },
    { "EDT_OutLRV", 215 },
    { "BTN_ReadOutRange", 214 },
    { "BTN_WriteOutRange", 215 },
    // Module12-Alarm/Saturation Current Setting
    { "EDT_HighAlarmCurrent", 222 },
    { "EDT_LowAlarmCurrent", 222 },
    { "EDT_HighSaCurrent", 224 },
    { "EDT_LowSaCurrent", 224 },
    { "BTN_ReadAlarmCurrrent", 221 },
    { "BTN_WriteAlarmCurrrent", 222 },
    { "BTN_ReadSaCurrent", 223 },
    { "BTN_WriteSaCurrent", 224 },
    // Module13-Address Setting (read by command 0)
    { "EDT_MfrName2", 227 },
    { "EDT_DeviceType2", 193 },
    { "EDT_SerialNum2", 193 },
    { "BTN_Set_HARTAddr", 227 },
};

// Searches the whole tree under root (findChild is recursive by default) in the order given, so
// widgets[i] is the control of names[i]; the first name not found throws, naming it.
std::vector<QWidget*> Resolve(const QWidget& root, std::span<const char* const> names)
{
    std::vector<QWidget*> widgets;
    widgets.reserve(names.size());
    for (const char* name : names) {
        auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
        if (widget == nullptr)
            throw std::logic_error(std::string("module locking: no control named ") + name);
        widgets.push_back(widget);
    }
    return widgets;
}

// Compares the text of the names, not the pointers, so the same literal in two arrays still
// matches.
bool Contains(std::span<const char* const> names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

} // namespace

std::span<const ModuleLocking::MakerControl> ModuleLocking::MakerSpecificControls()
{
    return kMakerSpecific;
}

std::span<const char* const> ModuleLocking::LockedNames()
{
    return kLocked;
}
std::span<const char* const> ModuleLocking::KeptDisabledNames()
{
    return kKeptDisabled;
}
std::span<const char* const> ModuleLocking::AlarmCurrentNames()
{
    return kAlarmCurrent;
}

// Every list is resolved here, so a form lacking any named control fails at startup rather than
// when a module is locked.
ModuleLocking::ModuleLocking(const QWidget& root)
    : locked_(Resolve(root, kLocked))
    , alarmCurrent_(Resolve(root, kAlarmCurrent))
{
    // Resolved one by one so that makerSpecific_[i] and ownToolTips_[i] stay aligned with
    // kMakerSpecific[i]; the tooltip is the one the form gave the control before any blocking,
    // kept so that BlockMakerSpecific can restore it.
    for (const MakerControl& control : kMakerSpecific) {
        makerSpecific_.push_back(Resolve(root, std::array { control.name }).front());
        ownToolTips_.push_back(makerSpecific_.back()->toolTip());
    }
    for (std::size_t i = 0; i < kLocked.size(); ++i)
        if (!Contains(kKeptDisabled, kLocked[i]))
            enabled_.push_back(locked_[i]);
    if (enabled_.size() != kLocked.size() - kKeptDisabled.size())
        throw std::logic_error("module locking: a control kept disabled is missing from the locked list");
}

// Disables the kept-disabled and blocked controls too; only EnableModules applies the exceptions.
void ModuleLocking::DisableModules()
{
    for (QWidget* widget : locked_)
        widget->setEnabled(false);
}

void ModuleLocking::EnableModules()
{
    // A control never marked has no such property; its invalid QVariant converts to false, so it
    // is enabled.
    for (QWidget* widget : enabled_)
        if (!widget->property(kBlockedProperty).toBool())
            widget->setEnabled(true);
}

// Called again for each new instrument: every maker-specific control gets the property set to true
// or false, so a mark from the previous instrument never lingers.
bool ModuleLocking::BlockMakerSpecific(const std::function<std::optional<std::string>(int command)>& refusal)
{
    bool blocked = false;
    for (std::size_t i = 0; i < makerSpecific_.size(); ++i) {
        QWidget* widget = makerSpecific_[i];
        const auto why = refusal(kMakerSpecific[i].command);
        widget->setProperty(kBlockedProperty, why.has_value());
        // A blocked control is disabled at once. An unblocked one is not enabled here; that waits
        // for EnableModules or its row's edit, so a lock in force stays in force.
        if (why) {
            widget->setEnabled(false);
            widget->setToolTip(QString::fromStdString(*why));
            blocked = true;
        } else {
            widget->setToolTip(ownToolTips_[i]);
        }
    }
    return blocked;
}

void ModuleLocking::UpdateAlarmCurrentVisibility(int windowWidth)
{
    // Only a width of exactly kAlarmCurrentWidth shows the rows; any other width, wider ones
    // included, hides them.
    const bool visible = windowWidth == kAlarmCurrentWidth;
    for (QWidget* widget : alarmCurrent_)
        widget->setVisible(visible);
}

} // namespace lw
