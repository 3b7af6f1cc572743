#include "LoopTestModule.h"

#include "CalibrationSteps.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
constexpr std::uint8_t kFixedCurrentMode = 40;
constexpr std::uint8_t kTrimZero = 45;
constexpr std::uint8_t kTrimGain = 46;

// A current entry in mA, bounds inclusive. A value that is not a finite float ("nan", "inf",
// 1e39) is no current at all.
constexpr FloatField CurrentField(float min, float max)
{
    return { "Please enter current!", "Incorrect current!", min, max, "Enter current out of range!" };
}
constexpr FloatField kFixedCurrent = CurrentField(3.5f, 22.0f);
constexpr FloatField kZeroReading = CurrentField(3.5f, 4.5f);
constexpr FloatField kGainReading = CurrentField(19.5f, 20.5f);
} // namespace

LoopTestModule::LoopTestModule(CommandContext& ctx)
    : Module(ctx)
{
}

void LoopTestModule::Connect()
{
    connect(ui_.BTN_FixCurrent, &QPushButton::clicked, this, &LoopTestModule::BTN_FixCurrentClick);
    connect(ui_.BTN_ExitFixCurrent, &QPushButton::clicked, this, &LoopTestModule::BTN_ExitFixCurrentClick);
    connect(ui_.BTN_DACZero, &QPushButton::clicked, this, &LoopTestModule::BTN_DACZeroClick);
    connect(ui_.BTN_DACGain, &QPushButton::clicked, this, &LoopTestModule::BTN_DACGainClick);
}

void LoopTestModule::BTN_FixCurrentClick()
{
    const auto current = ctx_.ReadFloat(ui_.EDT_DataCurrent2, kFixedCurrent);
    if (!current)
        return;
    ctx_.DisableModules();
    if (!ctx_.RunWith(kFixedCurrentMode, 4, Line::Prepare, "%08lx", FloatBits(*current)))
        return;
    ctx_.ReportOutcome(kFixedCurrentMode, {});
    ctx_.EnableModules();
    // Exact single-precision equality: 4.00000001 is 4.0f, 4.0001 is not.
    ui_.BTN_DACZero->setEnabled(*current == 4.0f);
    ui_.BTN_DACGain->setEnabled(*current == 20.0f);
}

void LoopTestModule::BTN_ExitFixCurrentClick()
{
    // Current 0 leaves fixed-current mode; the trim buttons keep their state.
    ctx_.Run(kFixedCurrentMode, 4, "00000000");
}

void LoopTestModule::BTN_DACZeroClick()
{
    TrimOutput(kTrimZero, kZeroReading, "4mA D/A trim succeed!");
}

void LoopTestModule::BTN_DACGainClick()
{
    TrimOutput(kTrimGain, kGainReading, "20 mA D/A trim succeed!");
}

void LoopTestModule::TrimOutput(std::uint8_t command, const FloatField& reading, const char* successText)
{
    const auto current = ctx_.ReadFloat(ui_.EDT_LoopCurrent, reading);
    if (!current)
        return;
    ctx_.DisableModules();
    if (!ctx_.RunWith(command, 4, Line::Prepare, "%08lx", FloatBits(*current)))
        return;
    ctx_.ReportOutcome(command, successText);
    ctx_.EnableModules();
}

} // namespace lw
