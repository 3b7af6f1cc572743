/*
 * Reads and writes the OUT range with its unit, and the low cutoff, each with one command through
 * the command context. Reads show reply values through ShowReplyFloats, and the OUT read also
 * picks the unit row by its code. Writes check each edit against the bounds of the entry fields
 * defined here, send the values, and log their success line only on response code 0. Every read or
 * write that gets a reply disables its row's write button.
 */
#include "OutModule.h"

#include "CommandContext.h"
#include "DeviceValues.h"
#include "UnitTables.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {

// The words of the parameter table. The cutoff's hold a literal "%": they are logged as they
// stand, never used as formats.
const FloatField kOutUrv = EntryField<float>("out", "out-upper");
const FloatField kOutLrv = EntryField<float>("out", "out-lower");
const FloatField kCutoff = EntryField<float>("cutoff", "cutoff");

} // namespace

OutModule::OutModule(CommandContext& ctx)
    : Module(ctx)
{
}

void OutModule::Connect()
{
    connect(ui_.BTN_ReadOutRange, &QPushButton::clicked, this, &OutModule::BTN_ReadOutRangeClick);
    connect(ui_.BTN_WriteOutRange, &QPushButton::clicked, this, &OutModule::BTN_WriteOutRangeClick);
    connect(ui_.BTN_ReadCutOff, &QPushButton::clicked, this, &OutModule::BTN_ReadCutOffClick);
    connect(ui_.BTN_WriteCutOff, &QPushButton::clicked, this, &OutModule::BTN_WriteCutOffClick);
    ConnectWriteRows({
        { ui_.COMBO_OutUnit, ui_.BTN_WriteOutRange },
        { ui_.EDT_OutURV, ui_.BTN_WriteOutRange },
        { ui_.EDT_OutLRV, ui_.BTN_WriteOutRange },
        { ui_.EDT_SmallSignalCutoff, ui_.BTN_WriteCutOff },
    });
}

void OutModule::BTN_ReadOutRangeClick()
{
    const auto reply = ctx_.Run(214);
    if (!reply)
        return;
    const Fields& out = reply->fields;
    // An unknown unit, or none in the reply, leaves the list as it was.
    const auto unit = out.Uint("out-unit");
    const auto row = unit ? FindUnitRow(kOutUnits, static_cast<std::uint8_t>(*unit)) : std::nullopt;
    if (row)
        ui_.COMBO_OutUnit->setCurrentIndex(static_cast<int>(*row));
    ctx_.ShowReplyFloats(out,
        {
            { ui_.EDT_OutValue, "out", "%.4f" },
            { ui_.EDT_OutLRV, "out-lower", "%.4f" },
            { ui_.EDT_OutURV, "out-upper", "%.4f" },
        });
    ctx_.ReportReadOutcome(*reply, 214, "Read OUT value ok!", reply->complete);
    // Checked only on a complete reply; an upper value equal to the lower one, e.g. 100 and 100,
    // leaves an empty range and is logged after the values are shown.
    if (reply->complete && out.Float("out-upper") == out.Float("out-lower"))
        ctx_.Log("Invalid OUT value!");
    ui_.BTN_WriteOutRange->setEnabled(false);
}

void OutModule::BTN_WriteOutRangeClick()
{
    // URV is checked before LRV, so when both edits are bad only the upper one's refusal line is
    // logged.
    const auto urv = ctx_.ReadFloat(ui_.EDT_OutURV, kOutUrv);
    if (!urv)
        return;
    const auto lrv = ctx_.ReadFloat(ui_.EDT_OutLRV, kOutLrv);
    if (!lrv)
        return;
    // The unit code comes only from a unit of the list; text typed into it names none.
    const auto row = SelectedRow(*ui_.COMBO_OutUnit);
    // A row beyond kOutUnits, e.g. a list holding more items than the table, is refused just as no
    // selection is.
    if (!row || *row >= static_cast<int>(kOutUnits.size())) {
        ctx_.Log("Please select OUT unit!");
        return;
    }
    // The code is looked up by row, so the list's items must keep the order of kOutUnits.
    const unsigned unit = kOutUnits[static_cast<std::size_t>(*row)].code;
    const auto reply
        = ctx_.Run(215, { { "out-unit", std::uint32_t { unit } }, { "out-lower", *lrv }, { "out-upper", *urv } });
    if (!reply)
        return;
    // With an empty success text, the module's own line is logged only when ReportOutcome returns
    // 0.
    if (ctx_.ReportOutcome(*reply, 215, "") == 0)
        ctx_.Log("Set OUT range ok!");
    ui_.BTN_WriteOutRange->setEnabled(false);
}

void OutModule::BTN_ReadCutOffClick()
{
    const auto reply = ctx_.Run(218);
    if (!reply)
        return;
    // Unlike the OUT read, the outcome line is logged before the value is shown.
    ctx_.ReportReadOutcome(*reply, 218, "Read low cutoff% ok!", reply->complete);
    // Shown whatever the instrument reported, when the reply carries it.
    ctx_.ShowReplyFloats(reply->fields, { { ui_.EDT_SmallSignalCutoff, "cutoff", "%.3f" } });
    ui_.BTN_WriteCutOff->setEnabled(false);
}

void OutModule::BTN_WriteCutOffClick()
{
    const auto cutoff = ctx_.ReadFloat(ui_.EDT_SmallSignalCutoff, kCutoff);
    if (!cutoff)
        return;
    const auto reply = ctx_.Run(219, { { "cutoff", *cutoff } });
    if (!reply)
        return;
    if (ctx_.ReportOutcome(*reply, 219, "") == 0)
        ctx_.Log("Set low cutoff% ok!");
    ui_.BTN_WriteCutOff->setEnabled(false);
}

} // namespace lw
