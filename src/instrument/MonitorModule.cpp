#include "MonitorModule.h"

#include "CommandContext.h"
#include "ConnectionState.h"
#include "Link.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <array>
#include <cstddef>

namespace lw {

namespace {

constexpr double kConverterScale = 0.00390625; // 1/256: converter counts to display units

} // namespace

MonitorModule::MonitorModule(CommandContext& ctx)
    : Module(ctx)
{
    ctx_.Steps().StopAutoRead = [this] { StopAutoRead(); };
    ctx_.Steps().AutoReadActive = [this] { return inLoop_; };
}

void MonitorModule::Connect()
{
    connect(ui_.BTN_AutoRead, &QPushButton::clicked, this, &MonitorModule::BTN_AutoReadClick);
    connect(ui_.BTN_StopAutoRead, &QPushButton::clicked, this, &MonitorModule::BTN_StopAutoReadClick);
}

void MonitorModule::BTN_AutoReadClick()
{
    // The button is disabled while the loop runs; a nested call would run a second loop
    // inside the first one's event handling.
    if (inLoop_)
        return;
    inLoop_ = true;
    struct LoopExit {
        MonitorModule& m;
        ~LoopExit()
        {
            m.inLoop_ = false;
            m.autoReadRunning_ = false;
            m.ctx_.OfferAutoReadEnded();
        }
    } exit { *this };

    ctx_.DisableModules();
    ui_.BTN_StopAutoRead->setEnabled(true);
    autoReadRunning_ = true;
    link_.PrepareLine();

    while (autoReadRunning_) {
        cycle_ = {};
        cycleComplete_ = true;
        if (!ReadPrimaryVariable() || !Pause())
            return;
        if (!ReadCurrentAndPercent() || !Pause())
            return;
        const bool convertersDue = EngineeringPageShown();
        if (convertersDue && !ReadConverterValues())
            return;
        // Offered before the last pause, so a "Stop Read" handled there cannot drop it. A cycle
        // whose replies lacked their values (error replies) has nothing to offer.
        cycle_.ms = link_.NowMs();
        cycle_.deviceStatus = static_cast<std::uint8_t>(link_.ReplyInt(1, 1));
        if (cycleComplete_)
            ctx_.OfferAutoReadCycle(cycle_);
        if (convertersDue && !Pause())
            return;
    }

    // Stopped after the instrument was lost: back to the port search as after a failure, the
    // modules left locked as the loop had them.
    if (ctx_.State().Connected)
        ctx_.EnableModules();
    else
        ctx_.Window().ReturnToPortSearch();
}

void MonitorModule::BTN_StopAutoReadClick()
{
    autoReadRunning_ = false;
    ui_.BTN_StopAutoRead->setEnabled(false);
}

bool MonitorModule::ReadPrimaryVariable()
{
    if (!ctx_.Run(1, Line::AsIs))
        return false;
    // An error reply without the value leaves the edits as they were.
    if (!ctx_.ReplyCarries(2, 5)) {
        cycleComplete_ = false;
    } else if (link_.FindPressureUnit(static_cast<int>(link_.ReplyInt(2, 1))) == 0) {
        ctx_.Show(ui_.EDT_PVUnit, link_.CurrentUnitName());
        ctx_.ShowReplyFloats({ { ui_.EDT_PrimaryVarible, 3, "%+.4e" } });
        cycle_.primaryVariable = link_.ReplyFloat(3);
        cycle_.unit = link_.CurrentUnitName();
    } else {
        ui_.EDT_PVUnit->clear();
        ui_.EDT_PrimaryVarible->clear();
    }
    return true;
}

bool MonitorModule::ReadCurrentAndPercent()
{
    if (!ctx_.Run(2, Line::AsIs))
        return false;
    cycleComplete_ = cycleComplete_ && ctx_.ReplyCarries(2, 8);
    ctx_.ShowReplyFloats({
        { ui_.EDT_DataCurrent, 2, "%+.3f" },
        { ui_.EDT_RangePercent, 6, "%+.3f" },
    });
    cycle_.currentMa = link_.ReplyFloat(2);
    cycle_.percent = link_.ReplyFloat(6);
    return true;
}

bool MonitorModule::ReadConverterValues()
{
    if (!ctx_.Run(213, 1, "01", Line::AsIs))
        return false;
    if (!ctx_.ReplyCarries(3, 20))
        return true; // nothing to show; the cycle goes on without converter readings
    // Converter counts travel least significant byte first, unlike every other float.
    const struct {
        QLineEdit* edit;
        int index;
    } readings[] = {
        { ui_.DPValueEdt, 3 },
        { ui_.T2ValueEdt, 7 },
        { ui_.T1ValueEdt, 11 },
        { ui_.TSValueEdt, 15 },
        { ui_.APValueEdt, 19 },
    };
    std::array<double, 5> values {};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(link_.ReplyFloatLE(readings[i].index)) * kConverterScale;
        ctx_.Print(readings[i].edit, "%.1f", values[i]);
    }
    cycle_.converters = values;
    return true;
}

bool MonitorModule::Pause()
{
    ctx_.ProcessEvents();
    return !ctx_.Closing();
}

bool MonitorModule::EngineeringPageShown() const
{
    // The page's own visibility flag, whatever its window is doing.
    return !ui_.PageControl1->isHidden();
}

} // namespace lw
