/*
 * The constructor adds a label and an edit for the HART-IP reply time-out, one row below the gap
 * time. Restore loads the master choice, gap time, retry count and time-out from the settings
 * store into the form and the shared connection state. Each change handler then writes its value
 * back; the retry count and the time-out are parsed and range-checked before they are taken, and a
 * refusal goes to the log.
 */
#include "LinkSettingsPage.h"

#include "CommandContext.h"
#include "ConnectionState.h"
#include "InstrumentSession.h"
#include "LinkSettingLimits.h"
#include "SettingsStore.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace lw {

namespace {
// These are the keys in the settings store; renaming one leaves a value stored earlier unread.
const QString kMasterValue = QStringLiteral("MasterRadioGrp");
const QString kGapTimeValue = QStringLiteral("GapTimeEdt");
const QString kRepeatNumValue = QStringLiteral("RepeatNumEdt");
const QString kIpReplyTimeoutValue = QStringLiteral("IpReplyTimeoutEdt");
}

LinkSettingsPage::LinkSettingsPage(CommandContext& ctx, SettingsStore& settings)
    : Module(ctx)
    , settings_(settings)
{
    // With ids 0 and 1, checkedId gives the item index that Restore and MasterItemIndex rely on;
    // without them the group would hand out its own negative ids.
    ui_.MasterRadioGrpButtons->setId(ui_.MasterRadioGrpItem0, 0);
    ui_.MasterRadioGrpButtons->setId(ui_.MasterRadioGrpItem1, 1);
    // Laid out as the gap time's row, one row below it.
    const int rowStep = ui_.GapTimeEdt->y() - ui_.RepeatNumEdt->y();
    auto* label = new QLabel(QStringLiteral("IP wait(ms)"), ui_.GapTimeEdt->parentWidget());
    label->setObjectName(QStringLiteral("L_IpReplyTimeout"));
    label->setGeometry(ui_.L_GapTime->geometry().translated(0, rowStep));
    // Both new widgets are parented to the gap time's parent, so they are deleted with it.
    ipReplyTimeoutEdt_ = new QLineEdit(QString::number(kDefaultIpReplyTimeoutMs), ui_.GapTimeEdt->parentWidget());
    ipReplyTimeoutEdt_->setObjectName(kIpReplyTimeoutValue);
    ipReplyTimeoutEdt_->setGeometry(ui_.GapTimeEdt->geometry().translated(0, rowStep));
    ipReplyTimeoutEdt_->setToolTip(
        QStringLiteral("How long a HART-IP session waits for an answer (%1 to %2 ms); serial ports keep their line "
                       "timing.")
            .arg(kIpReplyTimeoutRange.min)
            .arg(kIpReplyTimeoutRange.max));
}

void LinkSettingsPage::Connect()
{
    connect(ui_.MasterRadioGrpButtons, &QButtonGroup::idClicked, this, &LinkSettingsPage::MasterRadioGrpClick);
    connect(ui_.GapTimeEdt, &QLineEdit::textChanged, this, &LinkSettingsPage::GapTimeEdtChange);
    connect(ui_.RepeatNumEdt, &QLineEdit::textChanged, this, &LinkSettingsPage::RepeatNumEdtChange);
    connect(ipReplyTimeoutEdt_, &QLineEdit::textChanged, this, &LinkSettingsPage::IpReplyTimeoutEdtChange);
}

void LinkSettingsPage::Restore()
{
    // Only item 0 selects the primary master; any other stored number means the secondary one.
    const int item = settings_.ReadInt(kMasterValue, 1) == 0 ? 0 : 1;
    ui_.MasterRadioGrpButtons->button(item)->setChecked(true);
    ctx_.State().PrimaryMaster = MasterItemIndex() == 0;
    ui_.GapTimeEdt->setText(settings_.ReadText(kGapTimeValue, QString::number(kDefaultGapTimeMs)));
    ui_.RepeatNumEdt->setText(settings_.ReadText(kRepeatNumValue, QString::number(kDefaultRetryCount)));
    // A stored time-out out of its range (edited by hand) gives way to the default.
    const int timeout = settings_.ReadInt(kIpReplyTimeoutValue, kDefaultIpReplyTimeoutMs);
    // For example, a stored value above kIpReplyTimeoutRange.max makes the state hold
    // kDefaultIpReplyTimeoutMs instead.
    ctx_.State().IpReplyTimeoutMs = OutOfRange(kIpReplyTimeoutRange, timeout) ? kDefaultIpReplyTimeoutMs : timeout;
    // The blocker keeps this setText from running IpReplyTimeoutEdtChange, so the value is not
    // written back to the store while it is being restored.
    const QSignalBlocker quiet(ipReplyTimeoutEdt_);
    ipReplyTimeoutEdt_->setText(QString::number(ctx_.State().IpReplyTimeoutMs));
}

int LinkSettingsPage::MasterItemIndex() const
{
    return ui_.MasterRadioGrpButtons->checkedId();
}

void LinkSettingsPage::MasterRadioGrpClick()
{
    const int item = MasterItemIndex();
    // The checked id is read rather than the clicked one; item 0 means the primary master, and the
    // item number is what gets stored.
    session_.SetMasterRole(item == 0);
    settings_.WriteInt(kMasterValue, item);
}

void LinkSettingsPage::GapTimeEdtChange()
{
    // The gap time is stored as typed, without any check.
    settings_.WriteText(kGapTimeValue, ui_.GapTimeEdt->text());
}

void LinkSettingsPage::RepeatNumEdtChange()
{
    // Blank or not a number: neither taken nor stored. Out of range: the same, and said.
    const QString text = ui_.RepeatNumEdt->text();
    const auto count = ParseDecimal(text);
    if (!count)
        return;
    // A refusal leaves the session and the store at the last valid count.
    if (const auto refusal = OutOfRange(kRetryCountRange, *count)) {
        ctx_.Log(*refusal);
        return;
    }
    session_.SetRetryCount(*count);
    settings_.WriteText(kRepeatNumValue, text);
}

void LinkSettingsPage::IpReplyTimeoutEdtChange()
{
    // As the retry count; an open HART-IP session reads it from the state at its next wait.
    const auto ms = ParseDecimal(ipReplyTimeoutEdt_->text());
    if (!ms)
        return;
    if (const auto refusal = OutOfRange(kIpReplyTimeoutRange, *ms)) {
        ctx_.Log(*refusal);
        return;
    }
    // The state is updated before the store, and an open HART-IP session reads it from there at
    // its next wait.
    ctx_.State().IpReplyTimeoutMs = *ms;
    settings_.WriteInt(kIpReplyTimeoutValue, *ms);
}

} // namespace lw
