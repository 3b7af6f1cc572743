/*
 * Joins one Link and the shared ConnectionState into the steps that bring an instrument on line
 * and talk to it. Attach a port, probe short addresses, take the found identity and switch to long
 * frames, then run catalogue commands. Every command passes RunRaw, which asks Refusal against
 * origin_, the maker learned from command 0, before the link sends anything. The monitor cycle
 * reads command 1 and then command 2 and folds both replies into a MonitorCycle, recognising the
 * PV's unit on the way. The unit choice, the fixed-output record and the identification count live
 * here; connection flags and addresses live in the shared state.
 */
#include "InstrumentSession.h"

#include "ConnectionState.h"
#include "DeviceStatus.h"
#include "InstrumentIdentity.h"
#include "Link.h"
#include "LinkSettingLimits.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace {
// Command numbers for identify, read primary variable and read loop current, used to find their
// catalogue layouts and to tag refusals.
constexpr std::uint8_t kIdentify = 0, kReadPrimaryVariable = 1, kReadLoopCurrent = 2;
} // namespace

bool MeterReadingFits(double fixedMa, double readingMa)
{
    // The bound is inclusive: with 12 mA fixed, readings from 11.5 to 12.5 mA fit.
    return std::fabs(readingMa - fixedMa) <= static_cast<double>(kMeterBoundMa);
}

InstrumentSession::InstrumentSession(Link& link, ConnectionState& state)
    : link_(link)
    , state_(state)
{
}

void InstrumentSession::ApplyLinkDefaults()
{
    link_.SetGapTime(kDefaultGapTimeMs);
    link_.SetRetryCount(kDefaultRetryCount);
}

void InstrumentSession::SetRetryCount(int count)
{
    link_.SetRetryCount(count);
}

void InstrumentSession::SetGapTime(int ms)
{
    link_.SetGapTime(ms);
}

void InstrumentSession::SetMasterRole(bool primary)
{
    state_.PrimaryMaster = primary;
    // The timers are set from the role, so the role must be stored first.
    link_.SetMasterTimers();
}

bool InstrumentSession::OpenPort(SerialPort& port, const std::string& name, const PortOptions& options)
{
    if (!port.Open(name, options))
        return false;
    // A failed open returns before this and leaves the link's current port as it was.
    link_.AttachPort(&port);
    return true;
}

void InstrumentSession::DetachPort()
{
    link_.AttachPort(nullptr);
}

SerialPort* InstrumentSession::Port() const
{
    return link_.Port();
}

bool InstrumentSession::Probe(int address, LineStart start)
{
    // Going off line and dropping the origin first means a probe that finds nothing leaves no
    // earlier instrument for Refusal or Origin to report.
    state_.Connected = false;
    origin_.reset();
    // Probes use short frames and kProbePreambles; Address later switches to long frames and
    // kRequestPreambles.
    link_.SetShortFrames();
    link_.SetPreambles(kProbePreambles);
    return ProbeAddress(link_, address, state_.PrimaryMaster, start);
}

CommandReply InstrumentSession::ProbeReply() const
{
    // FindCommandLayout must find command 0, as its result is dereferenced; an unreadable reply
    // yields an empty CommandReply rather than nothing.
    return ReadReply(*FindCommandLayout(kIdentify), ReplyPayload(link_.Reply())).value_or(CommandReply {});
}

Identity InstrumentSession::TakeIdentity(int address)
{
    // The long address stays empty here and is filled in only after the link has taken it into the
    // state below.
    Identity identity { address, {}, ProbeReply() };
    state_.PollingAddress = address;
    state_.MakersInstrument = DecodeIdentity(identity.reply.fields).makers;
    link_.TakeLongAddress();
    identity.longAddress = state_.LongAddress;
    // The origin set here is what later Refusal checks are made against.
    origin_ = OriginOf(identity.reply.fields);
    ++identifications_;
    return identity;
}

void InstrumentSession::Address(const std::array<std::uint8_t, 5>& longAddress)
{
    state_.LongAddress = longAddress;
    // The top two bits of the first byte are cleared before it is stored: 0xE6 is stored as 0x26.
    state_.LongAddress[0] &= 0x3F;
    link_.SetPreambles(kRequestPreambles);
    link_.SetLongFrames();
    state_.Connected = true;
}

std::optional<Identity> InstrumentSession::IdentifyAt(const std::array<std::uint8_t, 5>& longAddress)
{
    // Address runs first, so the session counts as connected with long frames even when no
    // identity comes back.
    Address(longAddress);
    const CommandLayout& command = *FindCommandLayout(kIdentify);
    const auto data = command.BuildRequest({});
    // Clearing the origin before the run means a failed identify leaves no maker from an earlier
    // instrument.
    origin_.reset();
    const auto reply = data ? Run(command, *data) : std::nullopt;
    // A reply counts only when its response code carries device status and its fields are
    // complete; anything else gives nothing.
    if (!reply || !CarriesDeviceStatus(reply->responseCode) || !reply->complete)
        return std::nullopt;
    origin_ = OriginOf(reply->fields);
    ++identifications_;
    state_.MakersInstrument = DecodeIdentity(reply->fields).makers;
    // A polling address of -1 marks an identification made by long address.
    return Identity { -1, state_.LongAddress, *reply };
}

std::optional<CommandReply> InstrumentSession::Run(
    const CommandLayout& command, std::span<const std::uint8_t> data, LineStart start, int echoFlag)
{
    const auto payload = RunRaw(command.number, data, start, echoFlag);
    if (!payload)
        return std::nullopt;
    // Replies are read in the date order of the maker known at this moment.
    return ReadReply(command, *payload, Dates());
}

DateOrder InstrumentSession::Dates() const
{
    return DateOrderOf(state_.MakersInstrument);
}

std::optional<std::vector<std::uint8_t>> InstrumentSession::RunRaw(
    int command, std::span<const std::uint8_t> data, LineStart start, int echoFlag)
{
    // The one check before anything goes on the line: what another maker's instrument makes
    // of this maker's commands nobody knows.
    if (auto refusal = Refusal(command)) {
        // The refusal text is kept for LastRefusal, and a send clears it, so it always describes
        // the latest call.
        lastRefusal_ = std::move(*refusal);
        return std::nullopt;
    }
    lastRefusal_.clear();
    return RunRawCommand(link_, command, data, start, echoFlag);
}

void InstrumentSession::PrepareLine()
{
    link_.PrepareLine();
}

void InstrumentSession::SetTransactionObserver(TransactionObserver observer)
{
    link_.Engine().SetObserver(std::move(observer));
}

bool InstrumentSession::TakePressureUnit(std::uint32_t code)
{
    // Acceptance requires FindPressureUnit to return 0; clearing otherUnit_ then makes the link's
    // pressure unit the current one.
    if (code > 255 || link_.FindPressureUnit(static_cast<int>(code)) != 0)
        return false;
    otherUnit_.reset();
    return true;
}

bool InstrumentSession::TakeUnit(std::uint32_t code)
{
    if (TakePressureUnit(code))
        return true;
    // The maker's transmitters measure pressure: another unit from one of them is a fault.
    if (state_.MakersInstrument)
        return false;
    // Codes above 255 skip the lookup, and a unit of class None is rejected like an unknown code.
    const HartUnit* unit = code <= 255 ? FindHartUnit(static_cast<std::uint8_t>(code)) : nullptr;
    if (unit == nullptr || unit->unitClass == UnitClass::None)
        return false;
    otherUnit_ = unit->code;
    return true;
}

std::string_view InstrumentSession::UnitName() const
{
    // otherUnit_ takes precedence; without it, the link's current pressure unit answers.
    return otherUnit_ ? UnitText(*otherUnit_) : link_.CurrentUnitName();
}

unsigned InstrumentSession::UnitCode() const
{
    return otherUnit_ ? *otherUnit_ : kPressureUnits[link_.CurrentUnitIndex()].code;
}

std::size_t InstrumentSession::UnitIndex() const
{
    return link_.CurrentUnitIndex();
}

namespace {

// The status every reply of the cycle brings, and the first refusal among them.
void TakeStatus(std::uint8_t command, const CommandReply& reply, MonitorCycle& cycle)
{
    cycle.deviceStatus = reply.deviceStatus;
    // Device status is overwritten by each reply, so the last one wins, while the refusal keeps
    // only the first nonzero response code.
    if (reply.responseCode != 0 && !cycle.refusal)
        cycle.refusal = { command, reply.responseCode };
}

} // namespace

void InstrumentSession::TakePrimaryVariable(const CommandReply& reply, MonitorCycle& cycle)
{
    TakeStatus(kReadPrimaryVariable, reply, cycle);
    cycle.unitCode = reply.fields.Uint("unit");
    cycle.pv = reply.fields.Float("pv");
    // The names are cleared first, so a cycle whose unit goes unrecognised reports empty names
    // rather than leftovers from a reused cycle.
    cycle.pressureUnit.clear();
    cycle.unitName.clear();
    // The unit is recognised only with the value it belongs to.
    if (!cycle.pv || !cycle.unitCode || !TakeUnit(*cycle.unitCode))
        return;
    cycle.unitName = std::string(UnitName());
    // PressureUnit looks at the unit TakeUnit just made current, so pressureUnit is filled only
    // for pressure units of the table.
    if (PressureUnit())
        cycle.pressureUnit = cycle.unitName;
}

void InstrumentSession::TakeLoopCurrent(const CommandReply& reply, MonitorCycle& cycle)
{
    TakeStatus(kReadLoopCurrent, reply, cycle);
    cycle.currentMa = reply.fields.Float("current");
    cycle.percent = reply.fields.Float("percent");
}

std::optional<MonitorCycle> InstrumentSession::ReadMonitorCycle(LineStart start)
{
    MonitorCycle cycle;
    const auto pv = Run(*FindCommandLayout(kReadPrimaryVariable), {}, start);
    if (!pv)
        return std::nullopt;
    TakePrimaryVariable(*pv, cycle);
    // Command 2 is sent only when command 1 brought a reply.
    const auto loop = Run(*FindCommandLayout(kReadLoopCurrent), {}, LineStart::AsIs);
    if (!loop)
        return std::nullopt;
    TakeLoopCurrent(*loop, cycle);
    return cycle;
}

double InstrumentSession::MonitorCyclePeriodMs(int transactions) const
{
    const SerialPort* port = Port();
    // Only a port with a reply time-out of its own is paced to line speed. Two transactions give
    // 1000 ms, so a 300 ms poll period yields 1000 ms and a 1500 ms poll period yields 1500 ms.
    const bool paced = port != nullptr && port->Timing().kind == PortTiming::Kind::ReplyTimeout;
    const double linePace = paced ? transactions * kLineTransactionMs : 0.0;
    return std::max(linePace, pollPeriodMs_);
}

void InstrumentSession::NoteOutputFixed(float currentMa)
{
    // The record keeps the long address the output was fixed at, so later checks match only that
    // instrument.
    fixed_ = FixedOutput { state_.LongAddress, currentMa };
}

void InstrumentSession::NoteOutputReleased()
{
    // A release is ignored while another instrument is on line, which keeps the fixed instrument's
    // record.
    if (fixed_ && fixed_->address == state_.LongAddress)
        fixed_.reset();
}

std::optional<float> InstrumentSession::FixedOutputOnLine() const
{
    // The record survives going off line, so reconnecting to the same long address reports the
    // fixed current again.
    if (!fixed_ || !state_.Connected || !PortAttached() || fixed_->address != state_.LongAddress)
        return std::nullopt;
    return fixed_->currentMa;
}

double InstrumentSession::NowMs() const
{
    return link_.NowMs();
}

std::span<const std::uint8_t> InstrumentSession::LastReply() const
{
    return link_.Reply();
}

FrameTrace& InstrumentSession::Trace()
{
    return link_.Receiver().Trace();
}

void InstrumentSession::ClearTrace()
{
    link_.ClearFrameTrace();
}

bool InstrumentSession::BurstMode() const
{
    return link_.BurstMode();
}

const TransactionCounters& InstrumentSession::TransactionStats() const
{
    return link_.TransactionStats();
}

} // namespace lw
