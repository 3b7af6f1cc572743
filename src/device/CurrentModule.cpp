/*
 * Reads and writes two pairs of output currents, alarm and saturation, through the command
 * context. A read shows each returned current that lies within its entry bounds. A write checks
 * both edits, then sends the pair as one request. ShowCurrent and WritePair serve both rows, and
 * the saturation read also takes the pressure unit and shows the two alert values in it. Each read
 * or write that gets a reply disables its row's write button.
 */
#include "CurrentModule.h"

#include "DeviceValues.h"
#include "InstrumentSession.h"
#include "ui_THart6Com.h"

#include <string>

namespace lw {

CurrentModule::CurrentModule(CommandContext& ctx)
    : Module(ctx)
    // Output currents in mA, with the limits and words of the parameter table.
    , alarmLow_ { ui_.EDT_LowAlarmCurrent, EntryField<float>("alarm-current", "low") }
    , alarmHigh_ { ui_.EDT_HighAlarmCurrent, EntryField<float>("alarm-current", "high") }
    , saturationLow_ { ui_.EDT_LowSaCurrent, EntryField<float>("saturation-current", "low") }
    , saturationHigh_ { ui_.EDT_HighSaCurrent, EntryField<float>("saturation-current", "high") }
{
}

void CurrentModule::Connect()
{
    using M = CurrentModule;
    connect(ui_.BTN_ReadAlarmCurrrent, &QPushButton::clicked, this, &M::BTN_ReadAlarmCurrrentClick);
    connect(ui_.BTN_WriteAlarmCurrrent, &QPushButton::clicked, this, &M::BTN_WriteAlarmCurrrentClick);
    connect(ui_.BTN_ReadSaCurrent, &QPushButton::clicked, this, &M::BTN_ReadSaCurrentClick);
    connect(ui_.BTN_WriteSaCurrent, &QPushButton::clicked, this, &M::BTN_WriteSaCurrentClick);
    ConnectWriteRows({
        { ui_.EDT_HighAlarmCurrent, ui_.BTN_WriteAlarmCurrrent },
        { ui_.EDT_LowAlarmCurrent, ui_.BTN_WriteAlarmCurrrent },
        { ui_.EDT_HighSaCurrent, ui_.BTN_WriteSaCurrent },
        { ui_.EDT_LowSaCurrent, ui_.BTN_WriteSaCurrent },
    });
}

void CurrentModule::ShowCurrent(const Current& current, std::optional<float> read, const char* outOfRange)
{
    if (!read)
        return;
    const float value = *read;
    // Bounds are inclusive and match those that refuse an entry; a NaN fails both comparisons, so
    // it is logged as out of range and the edit keeps its text.
    if (value >= current.field.min && value <= current.field.max)
        ctx_.Print(current.edit, "%.3f", static_cast<double>(value));
    else
        ctx_.Log(outOfRange);
}

void CurrentModule::WritePair(const Current& low, const Current& high, bool lowFirst, std::uint8_t command,
    const char* successText, QPushButton* write)
{
    // lowFirst decides only which edit is checked first, and so which refusal line appears; the
    // request always carries low and high under their own names.
    const Current& first = lowFirst ? low : high;
    const Current& second = lowFirst ? high : low;
    const auto firstValue = ctx_.ReadFloat(first.edit, first.field);
    // A refused entry stops here, before the second edit is checked, so at most one refusal line
    // is logged.
    if (!firstValue)
        return;
    const auto secondValue = ctx_.ReadFloat(second.edit, second.field);
    if (!secondValue)
        return;
    const float lowMa = lowFirst ? *firstValue : *secondValue;
    const float highMa = lowFirst ? *secondValue : *firstValue;
    const auto reply = ctx_.Run(command, { { "low", lowMa }, { "high", highMa } });
    if (!reply)
        return;
    // No success text is given, so the caller's own line is logged only on response code 0; any
    // other code logs the code's message instead.
    if (ctx_.ReportOutcome(*reply, command, "") == 0)
        ctx_.Log(successText);
    write->setEnabled(false);
}

void CurrentModule::BTN_ReadAlarmCurrrentClick()
{
    const auto reply = ctx_.Run(221);
    if (!reply)
        return;
    // Each current is handled on its own: one missing from the reply leaves its edit untouched
    // while the other may still be shown.
    ShowCurrent(alarmLow_, reply->fields.Float("alarm-low"), "Low alarm current out of range!");
    ShowCurrent(alarmHigh_, reply->fields.Float("alarm-high"), "High alarm current out of range!");
    ctx_.ReportReadOutcome(*reply, 221, "Read alarm current success!", reply->complete);
    ui_.BTN_WriteAlarmCurrrent->setEnabled(false);
}

void CurrentModule::BTN_WriteAlarmCurrrentClick()
{
    WritePair(alarmLow_, alarmHigh_, false, 222, "Set alarm current ok!", ui_.BTN_WriteAlarmCurrrent);
}

void CurrentModule::BTN_ReadSaCurrentClick()
{
    const auto reply = ctx_.Run(223);
    if (!reply)
        return;
    const Fields& currents = reply->fields;
    ShowCurrent(saturationLow_, currents.Float("saturation-low"), "Low point out of range!");
    ShowCurrent(saturationHigh_, currents.Float("saturation-high"), "High point out of range!");
    // A short reply stops before the unit and alert values are read.
    if (!reply->complete) {
        ctx_.ReportReadOutcome(*reply, 223, "Read saturation Current/PV ok!", false);
        ui_.BTN_WriteSaCurrent->setEnabled(false);
        return;
    }
    // The session takes the unit code before UnitName is asked for it; a code it rejects stops
    // here and leaves the alert edits and the write button as they were.
    if (!session_.TakePressureUnit(*currents.Uint("unit"))) {
        ctx_.Log("Invalid unit code!");
        return;
    }
    const std::string unit(session_.UnitName());
    // Four decimals with the unit name appended without a space, e.g. 1.5 shows as "1.5000"
    // followed by the name.
    ctx_.Print(ui_.EDT_PressLowAlert, "%.4f%s", static_cast<double>(*currents.Float("low-alert")), unit.c_str());
    ctx_.Print(ui_.EDT_PressHighAlert, "%.4f%s", static_cast<double>(*currents.Float("high-alert")), unit.c_str());
    ctx_.ReportOutcome(*reply, 223, "Read saturation Current/PV ok!");
    ui_.BTN_WriteSaCurrent->setEnabled(false);
}

void CurrentModule::BTN_WriteSaCurrentClick()
{
    // Unlike the alarm row, the low saturation edit is checked first.
    WritePair(saturationLow_, saturationHigh_, true, 224, "饱和电流写入成功!!", ui_.BTN_WriteSaCurrent);
}

} // namespace lw
