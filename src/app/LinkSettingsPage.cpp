#include "LinkSettingsPage.h"

#include "CommandContext.h"
#include "ConnectionState.h"
#include "Link.h"
#include "LinkSettingLimits.h"
#include "SettingsStore.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
const QString kMasterValue = QStringLiteral("MasterRadioGrp");
const QString kGapTimeValue = QStringLiteral("GapTimeEdt");
const QString kRepeatNumValue = QStringLiteral("RepeatNumEdt");
}

LinkSettingsPage::LinkSettingsPage(CommandContext& ctx, SettingsStore& settings)
    : Module(ctx)
    , settings_(settings)
{
    ui_.MasterRadioGrpButtons->setId(ui_.MasterRadioGrpItem0, 0);
    ui_.MasterRadioGrpButtons->setId(ui_.MasterRadioGrpItem1, 1);
}

void LinkSettingsPage::Connect()
{
    connect(ui_.MasterRadioGrpButtons, &QButtonGroup::idClicked, this, &LinkSettingsPage::MasterRadioGrpClick);
    connect(ui_.GapTimeEdt, &QLineEdit::textChanged, this, &LinkSettingsPage::GapTimeEdtChange);
    connect(ui_.RepeatNumEdt, &QLineEdit::textChanged, this, &LinkSettingsPage::RepeatNumEdtChange);
}

void LinkSettingsPage::Restore()
{
    // Only item 0 selects the primary master; any other stored number means the secondary one.
    const int item = settings_.ReadInt(kMasterValue, 1) == 0 ? 0 : 1;
    ui_.MasterRadioGrpButtons->button(item)->setChecked(true);
    ctx_.State().PrimaryMaster = MasterItemIndex() == 0;
    ui_.GapTimeEdt->setText(settings_.ReadText(kGapTimeValue, QStringLiteral("18")));
    ui_.RepeatNumEdt->setText(settings_.ReadText(kRepeatNumValue, QStringLiteral("3")));
}

int LinkSettingsPage::MasterItemIndex() const
{
    return ui_.MasterRadioGrpButtons->checkedId();
}

void LinkSettingsPage::MasterRadioGrpClick()
{
    const int item = MasterItemIndex();
    ctx_.State().PrimaryMaster = item == 0;
    link_.SetMasterTimers();
    settings_.WriteInt(kMasterValue, item);
}

void LinkSettingsPage::GapTimeEdtChange()
{
    settings_.WriteText(kGapTimeValue, ui_.GapTimeEdt->text());
}

void LinkSettingsPage::RepeatNumEdtChange()
{
    // Blank or not a number: neither taken nor stored. Out of range: the same, and said.
    const QString text = ui_.RepeatNumEdt->text();
    const auto count = ParseDecimal(text);
    if (!count)
        return;
    if (const auto refusal = OutOfRange(kRetryCountRange, *count)) {
        ctx_.Log(*refusal);
        return;
    }
    link_.SetRetryCount(*count);
    settings_.WriteText(kRepeatNumValue, text);
}

} // namespace lw
