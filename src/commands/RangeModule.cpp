#include "RangeModule.h"

#include "CalibrationSteps.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
constexpr std::uint8_t kWriteRange = 35;
constexpr std::uint8_t kUpperFromApplied = 36;
constexpr std::uint8_t kLowerFromApplied = 37;
} // namespace

RangeModule::RangeModule(CommandContext& ctx)
    : Module(ctx)
{
}

void RangeModule::Connect()
{
    connect(ui_.BTN_ReadRange, &QPushButton::clicked, this, &RangeModule::BTN_ReadRangeClick);
    connect(ui_.BTN_SetRange, &QPushButton::clicked, this, &RangeModule::BTN_SetRangeClick);
    connect(ui_.BTN_PushZero, &QPushButton::clicked, this, &RangeModule::BTN_PushZeroClick);
    connect(ui_.BTN_PushSpan, &QPushButton::clicked, this, &RangeModule::BTN_PushSpanClick);
}

void RangeModule::BTN_ReadRangeClick()
{
    // The same read that ends the identification; the line and the failure are ours.
    session_.PrepareLine();
    if (ctx_.Steps().ReadRangeInfo(ResponseCode::Reported) != 0)
        ctx_.HandleCommFailure();
}

void RangeModule::BTN_SetRangeClick()
{
    // The range goes out in the unit it was read and is shown in.
    const auto unit = ShownUnitCode(*ui_.EDT_RangeUnit, session_);
    if (!unit) {
        ctx_.Log("Unknown range unit!");
        return;
    }
    // A value left as read goes out as read, not as its five-digit print.
    const auto upper = ctx_.ToFloatAsRead(ui_.EDT_RangeUpperLimit);
    if (!upper)
        return;
    const auto lower = ctx_.ToFloatAsRead(ui_.EDT_RangeLowerLimit);
    if (!lower)
        return;
    // No order, span or limit check here: the instrument judges the values.
    const auto reply = ctx_.Run(
        kWriteRange, { { "unit", static_cast<std::uint32_t>(*unit) }, { "upper", *upper }, { "lower", *lower } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, kWriteRange, {});
}

void RangeModule::BTN_PushZeroClick()
{
    RunAndReport(ctx_, kLowerFromApplied);
}

void RangeModule::BTN_PushSpanClick()
{
    RunAndReport(ctx_, kUpperFromApplied);
}

} // namespace lw
