#include "SensorTrimModule.h"

#include "CalibrationSteps.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
constexpr std::uint8_t kShiftZero = 43;
constexpr std::uint8_t kReadTrimPoints = 128;
constexpr std::uint8_t kTrimUpper = 130;
constexpr std::uint8_t kTrimLower = 131;

// Command 128 reply indexes: the unit code (data byte 13), then the upper and the lower trim
// point.
constexpr int kTrimUnitIndex = 15;
constexpr int kUpperTrimIndex = 16;
constexpr int kLowerTrimIndex = 20;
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
    if (!ctx_.Run(kReadTrimPoints))
        return;
    // The response code is not judged: a recognised unit is what makes the reply usable.
    if (link_.FindPressureUnit(static_cast<int>(link_.ReplyInt(kTrimUnitIndex, 1))) != 0) {
        ctx_.Log("单位代码不正确!");
        return;
    }
    ctx_.Show(ui_.EDT_DataUnit, link_.CurrentUnitName());
    ctx_.ShowReplyFloats({
        { ui_.EDT_DataHigher, kUpperTrimIndex, "%+.4e" },
        { ui_.EDT_DataLower, kLowerTrimIndex, "%+.4e" },
    });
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
    const unsigned unit = CurrentUnitCode(link_);
    const auto pressure = ctx_.ToFloat(value->text());
    if (!pressure)
        return;
    // No bounds of our own: the instrument judges the trim point.
    if (!ctx_.RunWith(command, 5, Line::Prepare, "%02x%08lx", unit, FloatBits(*pressure)))
        return;
    ctx_.ReportOutcome(command, {});
}

} // namespace lw
