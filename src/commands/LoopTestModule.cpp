#include "LoopTestModule.h"

#include "CalibrationSteps.h"
#include "InstrumentSession.h"
#include "WindowServices.h"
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
// The meter reads the output fixed at 4 or 20 mA, within the bound the trims accept.
constexpr FloatField kZeroReading = CurrentField(4.0f - kMeterBoundMa, 4.0f + kMeterBoundMa);
constexpr FloatField kGainReading = CurrentField(20.0f - kMeterBoundMa, 20.0f + kMeterBoundMa);
} // namespace

LoopTestModule::LoopTestModule(CommandContext& ctx)
    : Module(ctx)
{
    ctx_.Steps().ReleaseFixedOutput = [this] { return ReleaseFixedOutput(); };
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
    const auto reply = ctx_.Run(kFixedCurrentMode, { { "current", *current } });
    if (!reply)
        return;
    if (ctx_.ReportOutcome(*reply, kFixedCurrentMode, {}) == 0)
        session_.NoteOutputFixed(*current);
    ctx_.EnableModules();
    // Exact single-precision equality: 4.00000001 is 4.0f, 4.0001 is not.
    ui_.BTN_DACZero->setEnabled(*current == 4.0f);
    ui_.BTN_DACGain->setEnabled(*current == 20.0f);
}

void LoopTestModule::BTN_ExitFixCurrentClick()
{
    // The trim buttons keep their state. A refusal is said in words: the output still
    // ignores the process.
    ExitFixed({});
}

bool LoopTestModule::ExitFixed(std::string_view successText)
{
    // Current 0 leaves fixed-current mode.
    const auto reply = ctx_.Run(kFixedCurrentMode, { { "current", 0.0f } });
    if (!reply || ctx_.ReportOutcome(*reply, kFixedCurrentMode, successText) != 0)
        return false;
    session_.NoteOutputReleased();
    return true;
}

bool LoopTestModule::ReleaseFixedOutput()
{
    // Only an output this tool fixed on the instrument on line, and only while it can be
    // reached.
    const auto fixed = session_.FixedOutputOnLine();
    if (!fixed)
        return true;
    const float current = *fixed;
    if (!ctx_.Window().AskReturnToProcess(current)) {
        ctx_.Log(Format("The loop current stays fixed at %.3f mA.", static_cast<double>(current)));
        return true;
    }
    return ExitFixed("The loop current follows the process again.");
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
    // A trim pressed while "Auto Read" watches the output leaves the locking to the loop, so
    // "Stop Read" stays the way to end it.
    const bool ownLocking = !ctx_.Steps().AutoReadActive();
    if (ownLocking)
        ctx_.DisableModules();
    const auto reply = ctx_.Run(command, { { "current", *current } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, command, successText);
    if (ownLocking)
        ctx_.EnableModules();
}

} // namespace lw
