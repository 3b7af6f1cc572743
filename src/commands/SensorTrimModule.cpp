/*
 * Serves the sensor-trim page. The read shows the trim unit and both trim points, and each trim
 * sends the pressure from an edit in that shown unit, so the unit a trim uses is whatever the unit
 * edit holds when it is pressed. Zero shift runs command 43 through RunAndReport.
 */
#include "SensorTrimModule.h"

#include "CalibrationSteps.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
constexpr std::uint8_t kShiftZero = 43;
constexpr std::uint8_t kReadTrimPoints = 128;
constexpr std::uint8_t kTrimUpper = 130;
constexpr std::uint8_t kTrimLower = 131;
} // namespace

SensorTrimModule::SensorTrimModule(CommandContext& ctx)
    : Module(ctx)
{
}

void SensorTrimModule::Connect()
{
    connect(ui_.BTN_ReadTrimValue, &QPushButton::clicked, this, &SensorTrimModule::BTN_ReadTrimValueClick);
    connect(ui_.BTN_TrimLower, &QPushButton::clicked, this, &SensorTrimModule::BTN_TrimLowerClick);
    connect(ui_.BTN_TrimHigher, &QPushButton::clicked, this, &SensorTrimModule::BTN_TrimHigherClick);
    connect(ui_.BTN_ShiftZero, &QPushButton::clicked, this, &SensorTrimModule::BTN_ShiftZeroClick);
}

void SensorTrimModule::BTN_ReadTrimValueClick()
{
    const auto reply = ctx_.Run(kReadTrimPoints);
    if (!reply)
        return;
    // A reply without the unit and both points (an error reply) shows nothing; its response
    // code says why.
    if (!reply->complete) {
        ctx_.ReportReadOutcome(*reply, kReadTrimPoints, {}, false);
        return;
    }
    // The reply is complete here, so the unit field is present. A code TakePressureUnit refuses
    // leaves the edits unchanged and is logged, and the response code is still reported below.
    if (!session_.TakePressureUnit(*reply->fields.Uint("unit"))) {
        ctx_.Log("单位代码不正确!");
    } else {
        ctx_.Show(ui_.EDT_DataUnit, session_.UnitName());
        ctx_.ShowReplyFloats(reply->fields,
            {
                { ui_.EDT_DataHigher, "upper-trim", "%+.4e" },
                { ui_.EDT_DataLower, "lower-trim", "%+.4e" },
            });
    }
    ctx_.ReportOutcome(*reply, kReadTrimPoints, {});
}

void SensorTrimModule::BTN_TrimLowerClick()
{
    Trim(kTrimLower, ui_.EDT_DataLower);
}

void SensorTrimModule::BTN_TrimHigherClick()
{
    Trim(kTrimUpper, ui_.EDT_DataHigher);
}

void SensorTrimModule::BTN_ShiftZeroClick()
{
    RunAndReport(ctx_, kShiftZero);
}

void SensorTrimModule::Trim(std::uint8_t command, const QLineEdit* value)
{
    // The pressure goes out in the unit shown with the trim points.
    const auto unit = ShownUnitCode(*ui_.EDT_DataUnit, session_);
    if (!unit) {
        ctx_.Log("Unknown trim unit!");
        return;
    }
    // When ToFloatAsRead yields nothing, the trim sends nothing.
    const auto pressure = ctx_.ToFloatAsRead(value);
    if (!pressure)
        return;
    // No bounds of our own: the instrument judges the trim point.
    const auto reply = ctx_.Run(command, { { "unit", static_cast<std::uint32_t>(*unit) }, { "pressure", *pressure } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, command, {});
}

} // namespace lw
