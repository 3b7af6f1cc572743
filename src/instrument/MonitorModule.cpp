#include "MonitorModule.h"

#include "CommandContext.h"
#include "ConnectionState.h"
#include "InstrumentSession.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace lw {

namespace {

constexpr double kConverterScale = 0.00390625; // 1/256: converter counts to display units
constexpr std::uint8_t kReadConverters = 213;
constexpr double kPaceSliceMs = 100.0;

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
    session_.PrepareLine();

    while (autoReadRunning_) {
        const double cycleStartMs = session_.NowMs();
        cycle_ = {};
        read_ = {};
        if (!ReadPrimaryVariable() || !Pause())
            return;
        if (!ReadCurrentAndPercent() || !Pause())
            return;
        // The converter values are the maker's command: never asked of another maker's instrument.
        const bool convertersDue = EngineeringPageShown() && !session_.Refusal(kReadConverters);
        if (convertersDue && !ReadConverterValues())
            return;
        // Offered before the last pause, so a "Stop Read" handled there cannot drop it. A cycle
        // whose replies lacked their values (error replies) has nothing to offer.
        cycle_.ms = session_.NowMs();
        if (read_.Complete()) {
            cycle_.primaryVariable = read_.unitName.empty() ? std::nullopt : read_.pv;
            cycle_.unit = read_.unitName;
            cycle_.currentMa = *read_.currentMa;
            cycle_.percent = *read_.percent;
            cycle_.deviceStatus = read_.deviceStatus;
            ctx_.OfferAutoReadCycle(cycle_);
        }
        if (convertersDue && !Pause())
            return;
        if (!PaceCycle(cycleStartMs, convertersDue ? 3 : 2))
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
    const auto reply = ctx_.Run(1, Line::AsIs);
    if (!reply)
        return false;
    session_.TakePrimaryVariable(*reply, read_);
    // An error reply without the value leaves the edits as they were.
    if (!read_.pv)
        return true;
    if (!read_.unitName.empty()) {
        ctx_.Show(ui_.EDT_PVUnit, read_.unitName);
        ctx_.ShowReplyFloats(reply->fields, { { ui_.EDT_PrimaryVarible, "pv", "%+.4e" } });
    } else {
        ui_.EDT_PVUnit->clear();
        ui_.EDT_PrimaryVarible->clear();
    }
    return true;
}

bool MonitorModule::ReadCurrentAndPercent()
{
    const auto reply = ctx_.Run(2, Line::AsIs);
    if (!reply)
        return false;
    InstrumentSession::TakeLoopCurrent(*reply, read_);
    ctx_.ShowReplyFloats(reply->fields,
        {
            { ui_.EDT_DataCurrent, "current", "%+.3f" },
            { ui_.EDT_RangePercent, "percent", "%+.3f" },
        });
    return true;
}

bool MonitorModule::ReadConverterValues()
{
    const auto reply = ctx_.Run(kReadConverters, Line::AsIs);
    if (!reply)
        return false;
    read_.deviceStatus = reply->deviceStatus;
    if (!reply->complete)
        return true; // nothing to show; the cycle goes on without converter readings
    const struct {
        QLineEdit* edit;
        std::string_view field;
    } readings[] = {
        { ui_.DPValueEdt, "dp" },
        { ui_.T2ValueEdt, "t2" },
        { ui_.T1ValueEdt, "t1" },
        { ui_.TSValueEdt, "ts" },
        { ui_.APValueEdt, "ap" },
    };
    std::array<double, 5> values {};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(*reply->fields.Float(readings[i].field)) * kConverterScale;
        ctx_.Print(readings[i].edit, "%.1f", values[i]);
    }
    cycle_.converters = values;
    return true;
}

bool MonitorModule::PaceCycle(double startMs, int transactions)
{
    const double nextMs = startMs + session_.MonitorCyclePeriodMs(transactions);
    // In slices, so that "Stop Read" ends the wait soon after it is clicked.
    while (autoReadRunning_) {
        const double leftMs = nextMs - session_.NowMs();
        if (leftMs <= 0)
            break;
        ctx_.Window().Wait(std::min(leftMs, kPaceSliceMs));
        if (!Pause())
            return false;
    }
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
