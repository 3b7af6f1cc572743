#include "TransmitterModel.h"

#include "InstrumentCodec.h"
#include "InstrumentUnits.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace lw {
namespace {

// Response codes every command uses alike.
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooLarge = 3;
constexpr std::uint8_t kTooSmall = 4;
constexpr std::uint8_t kTooFewBytes = 5;
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kAccessRestricted = 16;
constexpr std::uint8_t kNotImplemented = 64;
constexpr std::uint8_t kInvalidBurstMessage = 9;
// Codes whose meaning depends on the command, named as the commands using them mean them.
constexpr std::uint8_t kLowerTooHigh = 9, kLowerTooLow = 10, kUpperTooHigh = 11, kUpperTooLow = 12;
constexpr std::uint8_t kBothOutOfLimits = 13;
constexpr std::uint8_t kProcessTooHigh = 9, kProcessTooLow = 10;
constexpr std::uint8_t kSpanTooSmall = 14, kUpperPushedOut = 14, kInvalidSpan = 29;
constexpr std::uint8_t kNotFixedCurrent = 9, kMultidrop = 11;

constexpr std::uint8_t kInvalidDate = 9; // command 18

constexpr std::uint8_t kTemperatureUnitC = 32;
constexpr std::uint8_t kNotUsed = 250; // a unit or device variable code standing for none

// The process value's units: kPa per pressure unit, or kg/h per mass flow unit for the
// foreign flow device; nothing for a code the instrument does not take.
std::optional<double> ProcessUnit(const TransmitterState& s, std::uint8_t code)
{
    return s.foreign ? MassFlowUnitKgH(code) : PressureUnitKPa(code);
}

// The maker's commands 128-253 are the maker's own: another maker's instrument implements none.
bool Implements(const TransmitterState& s, std::uint8_t command)
{
    return !(s.foreign && command >= 128 && command <= 253);
}

// A date the foreign instrument takes in HART's order: day 1-31, month 1-12. The maker's
// instrument keeps any three bytes.
bool ValidDate(const TransmitterState& s, std::span<const std::uint8_t, 3> date)
{
    return !s.foreign || (date[0] >= 1 && date[0] <= 31 && date[1] >= 1 && date[1] <= 12);
}

// The sensor reading after the trim: the line through the two trim points.
double Corrected(const TransmitterState& s, double raw)
{
    const double slope = (s.upperTrimValue - s.lowerTrimValue) / (s.upperTrimRaw - s.lowerTrimRaw);
    return s.lowerTrimValue + (raw - s.lowerTrimRaw) * slope;
}

// The output setting for a current, from the two points the D/A trims left.
double OutputSetting(const TransmitterState& s, double currentMa)
{
    const double slope = (s.dacGainSettingMa - s.dacZeroSettingMa) / (s.dacGainReadingMa - s.dacZeroReadingMa);
    return s.dacZeroSettingMa + (currentMa - s.dacZeroReadingMa) * slope;
}

// Limits compared with the slack of single precision, and optionally more: `slack` kPa.
bool Above(double value, double limit, double slack = 0.0)
{
    return value > limit + std::max(slack, 1e-6 * std::max(1.0, std::fabs(limit)));
}
bool Below(double value, double limit, double slack = 0.0)
{
    return value < limit - std::max(slack, 1e-6 * std::max(1.0, std::fabs(limit)));
}

// The code for a pressure beyond the sensor limits: `high` above them, `low` below them.
std::optional<std::uint8_t> BeyondSensor(
    const TransmitterState& s, double kPa, std::uint8_t high, std::uint8_t low, double slack = 0.0)
{
    if (Above(kPa, s.sensorUpperLimit, slack))
        return high;
    if (Below(kPa, s.sensorLowerLimit, slack))
        return low;
    return std::nullopt;
}

// A range's span may not be zero, which would leave percent of range undefined, nor smaller
// than the sensor's minimum; a reversed range is allowed.
std::optional<std::uint8_t> BadSpan(const TransmitterState& s, double span)
{
    if (span == 0.0)
        return kInvalidSpan;
    if (Below(std::fabs(span), s.minimumSpan))
        return kSpanTooSmall;
    return std::nullopt;
}

// A zero or a sensor trim moves the reading by a tenth of the sensor's range at the most.
std::optional<std::uint8_t> ShiftTooLarge(const TransmitterState& s, double shiftKPa)
{
    const double allowed = 0.1 * (s.sensorUpperLimit - s.sensorLowerLimit);
    if (shiftKPa > allowed)
        return kProcessTooHigh;
    if (shiftKPa < -allowed)
        return kProcessTooLow;
    return std::nullopt;
}

// A value checked against an inclusive range in single precision.
std::optional<std::uint8_t> OutOfRange(float value, float low, float high)
{
    if (std::isnan(value))
        return kInvalidSelection;
    if (value > high)
        return kTooLarge;
    if (value < low)
        return kTooSmall;
    return std::nullopt;
}

// One request as a command's handler sees it, and the reply data the handler builds.
struct Exchange {
    TransmitterModel& model;
    TransmitterState& s;
    std::span<const std::uint8_t> data;
    std::size_t layoutBytes; // the command's request layout: what a successful write echoes
    double nowMs;
    std::vector<std::uint8_t> reply {};
    bool changedDespiteWarning = false; // a write that took effect though its code is not 0

    ProcessValues Process() const { return model.Process(nowMs); }

    float FloatAt(std::size_t at) const { return DecodeFloat(data.subspan(at).first<4>()); }
    std::uint32_t U24At(std::size_t at) const
    {
        return (std::uint32_t { data[at] } << 16) | (std::uint32_t { data[at + 1] } << 8) | data[at + 2];
    }
    // True when the request starts with the maker's access payload.
    bool HasKey(const std::array<std::uint8_t, 6>& key) const
    {
        return std::equal(key.begin(), key.end(), data.begin());
    }

    Exchange& Byte(std::uint8_t value)
    {
        reply.push_back(value);
        return *this;
    }
    Exchange& Bytes(std::initializer_list<std::uint8_t> values)
    {
        reply.insert(reply.end(), values.begin(), values.end());
        return *this;
    }
    Exchange& Bytes(std::span<const std::uint8_t> values)
    {
        reply.insert(reply.end(), values.begin(), values.end());
        return *this;
    }
    Exchange& U16(std::uint16_t value)
    {
        return Bytes({ static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value) });
    }
    Exchange& U24(std::uint32_t value)
    {
        return Bytes({ static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value) });
    }
    Exchange& U32(std::uint32_t value)
    {
        return U16(static_cast<std::uint16_t>(value >> 16)).U16(static_cast<std::uint16_t>(value));
    }
    Exchange& Float(double value) { return Bytes(EncodeFloat(static_cast<float>(value))); }
    Exchange& FloatLE(double value)
    {
        const auto bytes = EncodeFloat(static_cast<float>(value));
        reply.insert(reply.end(), bytes.rbegin(), bytes.rend());
        return *this;
    }
    // The PV unit code, then each pressure in that unit.
    Exchange& Pressures(std::initializer_list<double> kPa)
    {
        Byte(s.pvUnit);
        const double unitKPa = ProcessUnit(s, s.pvUnit).value_or(1.0);
        for (const double value : kPa)
            Float(value / unitKPa);
        return *this;
    }

    // The reply built is complete.
    std::uint8_t Ok() const { return kOk; }
    // The usual reply to a write that took effect: the request's layout, echoed.
    std::uint8_t Echo()
    {
        reply.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(layoutBytes));
        return kOk;
    }
};

// Shapes several commands share.

// A one-byte selection (the first request byte), stored when `valid`.
template <typename Field> std::uint8_t Select(Exchange& q, bool valid, Field& field)
{
    if (!valid)
        return kInvalidSelection;
    field = static_cast<Field>(q.data[0]);
    return q.Echo();
}

// The burst message a request names in its byte `at` (message 0 when it carries none, and
// always before revision 7, which knows one message); nothing when the instrument has no such
// message.
std::optional<int> BurstMessageOf(const Exchange& q, std::size_t at)
{
    if (q.s.universalRevision < 7 || q.data.size() <= at)
        return 0;
    if (q.data[at] >= q.s.BurstMessageCount())
        return std::nullopt;
    return int { q.data[at] };
}

std::uint32_t U32At(const Exchange& q, std::size_t at)
{
    return (std::uint32_t { q.data[at] } << 24) | q.U24At(at + 1);
}

// A write that took effect: its first `bytes` request bytes, echoed.
std::uint8_t EchoAll(Exchange& q, std::size_t bytes)
{
    q.reply.assign(q.data.begin(), q.data.begin() + static_cast<std::ptrdiff_t>(bytes));
    return kOk;
}

// A float (the first four request bytes), stored when within [low, high].
std::uint8_t WriteFloat(Exchange& q, float low, float high, float& field)
{
    const float value = q.FloatAt(0);
    if (auto code = OutOfRange(value, low, high))
        return *code;
    field = value;
    return q.Echo();
}

// Bounds of a low/high current pair, in mA.
struct CurrentBounds {
    float lowMin, lowMax, highMin, highMax;
};

// A low/high current pair written as two floats, stored when both lie within their bounds.
std::uint8_t WriteCurrentPair(Exchange& q, CurrentBounds bounds, float& lowMa, float& highMa)
{
    const float low = q.FloatAt(0);
    const float high = q.FloatAt(4);
    if (auto code = OutOfRange(low, bounds.lowMin, bounds.lowMax))
        return *code;
    if (auto code = OutOfRange(high, bounds.highMin, bounds.highMax))
        return *code;
    lowMa = low;
    highMa = high;
    return q.Echo();
}

// Text and date fields written back to back, filled from the request in that order.
template <typename... Fields> std::uint8_t StoreFields(Exchange& q, Fields&... fields)
{
    auto from = q.data.begin();
    ((std::copy_n(from, fields.size(), fields.begin()), from += static_cast<std::ptrdiff_t>(fields.size())), ...);
    return q.Echo();
}

// The D/A trims: the loop's reading of the fixed current, within [low, high] mA.
// The output setting it was taken at goes with it.
std::uint8_t TrimCurrent(Exchange& q, float low, float high, float& readingMa, double& settingMa)
{
    if (!q.s.loopCurrentEnabled)
        return kMultidrop;
    if (!q.s.fixedCurrent)
        return kNotFixedCurrent;
    const double setting = OutputSetting(q.s, q.s.fixedCurrentMa);
    const std::uint8_t code = WriteFloat(q, low, high, readingMa);
    if (code == kOk)
        settingMa = setting;
    return code;
}

// The sensor trims: a pressure unit and the reference pressure applied now become one point
// of the correction line.
std::uint8_t SensorTrim(Exchange& q, bool upper)
{
    auto& s = q.s;
    const auto unitKPa = ProcessUnit(s, q.data[0]);
    const float entered = q.FloatAt(1);
    if (!unitKPa || std::isnan(entered))
        return kInvalidSelection;
    const double value = entered * *unitKPa;
    if (auto code = BeyondSensor(s, value, kTooLarge, kTooSmall))
        return *code;
    const double raw = q.model.RawPressure(q.nowMs);
    const double reading = Corrected(s, raw);
    if (auto code = ShiftTooLarge(s, reading - value))
        return *code;

    const double otherRaw = upper ? s.lowerTrimRaw : s.upperTrimRaw;
    if (std::fabs(raw - otherRaw) < 0.5 * s.minimumSpan) {
        // Too close to the other point for a slope: correct the offset only.
        const double offset = value - reading;
        s.lowerTrimValue += offset;
        s.upperTrimValue += offset;
    } else if (upper) {
        s.upperTrimRaw = raw;
        s.upperTrimValue = value;
    } else {
        s.lowerTrimRaw = raw;
        s.lowerTrimValue = value;
    }
    return q.Echo();
}

// Commands 36 and 37 take the pressure applied now as a range value; beyond the sensor it is
// refused, else `set` stores it.
template <typename Set> std::uint8_t RangeFromApplied(Exchange& q, Set set)
{
    const double applied = q.Process().appliedKPa;
    if (auto code = BeyondSensor(q.s, applied, kProcessTooHigh, kProcessTooLow))
        return *code;
    return set(q.s, applied);
}

// One device variable as commands 3, 9, 33 and 54 report it, in its own unit.
struct DeviceVariable {
    std::uint8_t code;
    std::uint8_t classification; // 64 temperature, 65 pressure, 66 volume flow, 72 mass flow, 73 density
    std::uint8_t family; // 4 temperature, 5 pressure, 14 Coriolis flow, 250 none
    std::uint8_t unit;
    double value;
    double lowerLimit, upperLimit, minimumSpan;
};

// The device variables: the maker's transmitter has pressure and sensor temperature, the
// foreign flow device mass flow, temperature, density and volume flow.
std::vector<DeviceVariable> DeviceVariables(const Exchange& q)
{
    const auto& s = q.s;
    const double unit = ProcessUnit(s, s.pvUnit).value_or(1.0);
    const double pv = q.Process().pvKPa;
    DeviceVariable process { 0, 65, 5, s.pvUnit, pv / unit, s.sensorLowerLimit / unit, s.sensorUpperLimit / unit,
        s.minimumSpan / unit };
    if (!s.foreign)
        return { process, { 1, 64, 4, kTemperatureUnitC, 25.0, -40.0, 85.0, 1.0 } };
    constexpr double kDensity = 998.2; // kg/m3
    process.classification = 72;
    process.family = 14;
    return { process, { 1, 64, 4, kTemperatureUnitC, 21.5, -50.0, 180.0, 1.0 },
        { 2, 73, 250, 92, kDensity, 0.0, 5000.0, 1.0 }, // kg/m3
        { 3, 66, 250, 19, pv / kDensity, -5000.0 / kDensity, 5000.0 / kDensity, 0.05 } }; // m3/h
}

// The device variables assigned to PV, SV, TV and QV (command 50); 250 where none is.
std::array<std::uint8_t, 4> DynamicAssignments(const TransmitterState& s)
{
    if (s.foreign)
        return { 0, 1, 2, 3 };
    return { 0, 1, kNotUsed, kNotUsed };
}

// The device variable a request's code names: its own code, or 246-249 for PV, SV, TV, QV.
std::optional<DeviceVariable> FindDeviceVariable(const Exchange& q, std::uint8_t code)
{
    if (code >= 246 && code <= 249)
        code = DynamicAssignments(q.s)[code - 246u];
    for (const DeviceVariable& v : DeviceVariables(q))
        if (v.code == code)
            return v;
    return std::nullopt;
}

// Commands 9 and 33: each code of the request with its variable, one to `most` of them; a code
// naming no variable gets a slot marked not used.
template <typename Slot> std::uint8_t ReadDeviceVariables(Exchange& q, std::size_t most, Slot slot)
{
    if (q.data.size() > most)
        return kInvalidSelection;
    for (const std::uint8_t code : q.data) {
        const auto v = FindDeviceVariable(q, code);
        slot(code, v ? *v : DeviceVariable { code, 0, kNotUsed, kNotUsed, std::nan(""), 0, 0, 0 }, v.has_value());
    }
    return kOk;
}

enum class Kind {
    Read, // always answered
    Write, // refused while write-protected; when it takes effect, the configuration has changed
};

// One HART command: its request layout and what it does. The handler checks the request's
// values, changes the state and builds the reply; it returns the response code.
struct Command {
    std::uint8_t number;
    std::uint8_t requestBytes; // least number of request data bytes (fewer: code 5)
    Kind kind;
    std::uint8_t (*handle)(Exchange&);
};

constexpr Command kCommands[] = {
    { 0, 0, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            // Hardware revision (five bits) and physical signalling code (three bits): the maker's
            // revision 1 on a current loop, the flow device's revision 3 with code 1.
            const std::uint8_t hardware = s.foreign ? (3 << 3) | 1 : 1 << 3;
            q.Bytes({ 254, s.manufacturerId, s.deviceType, 5, static_cast<std::uint8_t>(s.universalRevision), 1, 3,
                        hardware, 0 })
                .U24(s.deviceId);
            if (s.universalRevision >= 6) {
                q.Byte(5) // preambles from slave to master
                    .Byte(static_cast<std::uint8_t>(DeviceVariables(q).size()))
                    .U16(s.configChangeCounter)
                    .Byte(0) // extended device status
                    .U16(s.manufacturerCode)
                    .U16(q.model.Config().manufacturerCode) // private label distributor
                    .Byte(1); // device profile: process automation
            }
            return kOk;
        } },
    { 1, 0, Kind::Read, [](Exchange& q) { return q.Pressures({ q.Process().pvKPa }).Ok(); } },
    { 2, 0, Kind::Read,
        [](Exchange& q) {
            const ProcessValues v = q.Process();
            return q.Float(v.currentMa).Float(v.percent).Ok();
        } },
    { 3, 0, Kind::Read,
        [](Exchange& q) {
            const ProcessValues v = q.Process();
            if (!q.s.foreign)
                return q.Float(v.currentMa).Pressures({ v.pvKPa }).Byte(kTemperatureUnitC).Float(25.0).Ok();
            q.Float(v.currentMa);
            for (const std::uint8_t code : DynamicAssignments(q.s))
                if (const auto variable = FindDeviceVariable(q, code))
                    q.Byte(variable->unit).Float(variable->value);
            return kOk;
        } },
    { 9, 1, Kind::Read, // device variables with status (revision 7)
        [](Exchange& q) {
            if (q.s.universalRevision < 7)
                return kNotImplemented;
            q.Byte(0); // extended device status
            const auto code = ReadDeviceVariables(q, 8, [&q](std::uint8_t asked, const DeviceVariable& v, bool found) {
                // Status: process data good, not limited; a slot naming no variable: bad, constant.
                q.Byte(asked).Byte(v.classification).Byte(v.unit).Float(v.value).Byte(found ? 0xC0 : 0x30);
            });
            if (code != kOk) {
                q.reply.clear();
                return code;
            }
            // Time of the reading: 1/32 ms since midnight.
            return q.U32(static_cast<std::uint32_t>(std::fmod(q.nowMs, 86'400'000.0) * 32.0)).Ok();
        } },
    { 33, 1, Kind::Read, // device variables
        [](Exchange& q) {
            const auto code = ReadDeviceVariables(q, 4,
                [&q](std::uint8_t asked, const DeviceVariable& v, bool) { q.Byte(asked).Byte(v.unit).Float(v.value); });
            if (code != kOk)
                q.reply.clear();
            return code;
        } },
    { 50, 0, Kind::Read, [](Exchange& q) { return q.Bytes(DynamicAssignments(q.s)).Ok(); } },
    { 54, 1, Kind::Read, // device variable information
        [](Exchange& q) {
            const auto v = FindDeviceVariable(q, q.data[0]);
            if (!v)
                return kInvalidSelection;
            const bool process = v->code == 0;
            return q.Byte(v->code)
                .U24(process ? q.s.deviceId : 0) // transducer serial number
                .Byte(v->unit)
                .Float(v->upperLimit)
                .Float(v->lowerLimit)
                .Float(process ? q.s.damping : 0.0f)
                .Float(v->minimumSpan)
                .Byte(v->classification)
                .Byte(v->family)
                .U32(3200) // acquisition period, 100 ms in 1/32 ms
                .Byte(0) // properties
                .Ok();
        } },
    { 6, 1, Kind::Write,
        [](Exchange& q) {
            auto& s = q.s;
            const int highest = s.universalRevision >= 6 ? 63 : 15;
            if (q.data[0] > highest)
                return kInvalidSelection;
            s.pollingAddress = q.data[0];
            // Revision 7 may name the loop current mode; otherwise a non-zero address means multidrop.
            const bool withMode = s.universalRevision >= 6 && q.data.size() >= 2;
            s.loopCurrentEnabled = withMode ? q.data[1] != 0 : s.pollingAddress == 0;
            if (!s.loopCurrentEnabled)
                s.fixedCurrent = false;
            q.Byte(q.data[0]);
            if (s.universalRevision >= 6)
                q.Byte(s.loopCurrentEnabled ? 1 : 0);
            return kOk;
        } },
    { 7, 0, Kind::Read,
        [](Exchange& q) {
            return q.Byte(static_cast<std::uint8_t>(q.s.pollingAddress)).Byte(q.s.loopCurrentEnabled ? 1 : 0).Ok();
        } },
    { 12, 0, Kind::Read, [](Exchange& q) { return q.Bytes(q.s.message).Ok(); } },
    { 13, 0, Kind::Read, [](Exchange& q) { return q.Bytes(q.s.tag).Bytes(q.s.descriptor).Bytes(q.s.date).Ok(); } },
    { 14, 0, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            // The sensor serial number is the device identification.
            return q.U24(s.deviceId).Pressures({ s.sensorUpperLimit, s.sensorLowerLimit, s.minimumSpan }).Ok();
        } },
    { 15, 0, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            q.Bytes({ s.alarmDirection, s.transferFunction })
                .Pressures({ s.upperRange, s.lowerRange })
                .Float(s.damping)
                .Byte(s.writeProtected)
                .Byte(static_cast<std::uint8_t>(q.model.Config().manufacturerCode)); // private label distributor
            if (s.universalRevision >= 6)
                q.Byte(0); // analog channel flags
            return kOk;
        } },
    { 16, 0, Kind::Read, [](Exchange& q) { return q.U24(q.s.assemblyNumber).Ok(); } },
    { 17, 24, Kind::Write, [](Exchange& q) { return StoreFields(q, q.s.message); } },
    { 18, 21, Kind::Write,
        [](Exchange& q) {
            if (!ValidDate(q.s, q.data.subspan<18, 3>()))
                return kInvalidDate;
            return StoreFields(q, q.s.tag, q.s.descriptor, q.s.date);
        } },
    { 19, 3, Kind::Write,
        [](Exchange& q) {
            q.s.assemblyNumber = q.U24At(0);
            return q.Echo();
        } },
    { 20, 0, Kind::Read, [](Exchange& q) { return q.Bytes(q.s.longTag).Ok(); } },
    { 22, 32, Kind::Write, [](Exchange& q) { return StoreFields(q, q.s.longTag); } },
    { 34, 4, Kind::Write, [](Exchange& q) { return WriteFloat(q, 0.0f, 60.0f, q.s.damping); } },
    { 35, 9, Kind::Write,
        [](Exchange& q) {
            auto& s = q.s;
            const auto unitKPa = ProcessUnit(s, q.data[0]);
            const float upperValue = q.FloatAt(1);
            const float lowerValue = q.FloatAt(5);
            if (!unitKPa || !std::isfinite(upperValue) || !std::isfinite(lowerValue))
                return kInvalidSelection;
            const double upper = upperValue * *unitKPa;
            const double lower = lowerValue * *unitKPa;

            // The tool shows the limits with three decimals: a limit typed back as shown is accepted.
            const double slack = 0.0005 * *unitKPa;
            const auto lowerCode = BeyondSensor(s, lower, kLowerTooHigh, kLowerTooLow, slack);
            const auto upperCode = BeyondSensor(s, upper, kUpperTooHigh, kUpperTooLow, slack);
            if (lowerCode && upperCode)
                return kBothOutOfLimits;
            if (auto code = lowerCode ? lowerCode : upperCode)
                return *code;
            if (auto code = BadSpan(s, upper - lower))
                return *code;
            s.upperRange = upper;
            s.lowerRange = lower;
            return q.Echo();
        } },
    { 36, 0, Kind::Write,
        [](Exchange& q) {
            return RangeFromApplied(q, [](TransmitterState& s, double applied) {
                if (auto code = BadSpan(s, applied - s.lowerRange))
                    return *code;
                s.upperRange = applied;
                return kOk;
            });
        } },
    { 37, 0, Kind::Write,
        [](Exchange& q) {
            return RangeFromApplied(q, [&q](TransmitterState& s, double applied) {
                // The lower value moves to the applied pressure and pushes the upper one along,
                // beyond the sensor if need be: done, with a warning.
                const double span = s.upperRange - s.lowerRange;
                s.lowerRange = applied;
                s.upperRange = applied + span;
                if (BeyondSensor(s, s.upperRange, kUpperPushedOut, kUpperPushedOut)) {
                    q.changedDespiteWarning = true;
                    return kUpperPushedOut;
                }
                return kOk;
            });
        } },
    { 38, 0, Kind::Read, // resets the flag; not itself a configuration change
        [](Exchange& q) {
            q.s.configChanged = false;
            return q.U16(q.s.configChangeCounter).Ok();
        } },
    { 40, 4, Kind::Read, // a test of the loop, not a configuration change
        [](Exchange& q) {
            auto& s = q.s;
            if (!s.loopCurrentEnabled)
                return kMultidrop;
            if (q.FloatAt(0) == 0.0f) { // leaves fixed-current mode
                s.fixedCurrent = false;
                s.fixedCurrentMa = 0.0f;
                return q.Echo();
            }
            const std::uint8_t code = WriteFloat(q, 3.5f, 22.0f, s.fixedCurrentMa);
            if (code == kOk)
                s.fixedCurrent = true;
            return code;
        } },
    { 43, 0, Kind::Write,
        [](Exchange& q) {
            auto& s = q.s;
            // The pressure applied now reads 0.
            const double applied = q.Process().appliedKPa;
            if (auto code = ShiftTooLarge(s, applied))
                return *code;
            s.lowerTrimValue -= applied;
            s.upperTrimValue -= applied;
            return kOk;
        } },
    { 44, 1, Kind::Write, [](Exchange& q) { return Select(q, ProcessUnit(q.s, q.data[0]).has_value(), q.s.pvUnit); } },
    { 45, 4, Kind::Write,
        [](Exchange& q) { return TrimCurrent(q, 3.5f, 4.5f, q.s.dacZeroReadingMa, q.s.dacZeroSettingMa); } },
    { 46, 4, Kind::Write,
        [](Exchange& q) { return TrimCurrent(q, 19.5f, 20.5f, q.s.dacGainReadingMa, q.s.dacGainSettingMa); } },
    { 47, 1, Kind::Write, [](Exchange& q) { return Select(q, q.data[0] <= 1, q.s.transferFunction); } },
    { 103, 9, Kind::Write,
        [](Exchange& q) {
            if (q.s.universalRevision < 7)
                return kNotImplemented; // one burst message, configured by 108 and 109 alone
            const auto message = BurstMessageOf(q, 0);
            if (!message)
                return kInvalidBurstMessage;
            const std::uint32_t period = U32At(q, 1), maxPeriod = U32At(q, 5);
            if (period == 0 || period > maxPeriod)
                return kInvalidSelection;
            q.s.burstMessages[*message].updatePeriod = period;
            q.s.burstMessages[*message].maxUpdatePeriod = maxPeriod;
            return EchoAll(q, 9);
        } },
    { 104, 8, Kind::Write,
        [](Exchange& q) {
            if (q.s.universalRevision < 7)
                return kNotImplemented; // one burst message, configured by 108 and 109 alone
            const auto message = BurstMessageOf(q, 0);
            if (!message)
                return kInvalidBurstMessage;
            if (q.data[1] > 4)
                return kInvalidSelection;
            BurstMessage& b = q.s.burstMessages[*message];
            b.triggerMode = q.data[1];
            b.triggerClass = q.data[2];
            b.triggerUnit = q.data[3];
            b.triggerLevel = q.FloatAt(4);
            return EchoAll(q, 8);
        } },
    { 105, 0, Kind::Read,
        [](Exchange& q) {
            // Without a message number: message 0, as an instrument before revision 7 tells it.
            if (q.s.universalRevision < 7 || q.data.empty())
                return q.Byte(q.s.burstMode ? 1 : 0).Byte(q.s.burstCommand).Ok();
            const auto message = BurstMessageOf(q, 0);
            if (!message)
                return kInvalidBurstMessage;
            const BurstMessage& b = q.s.burstMessages[*message];
            q.Byte(q.s.BurstOn(*message) ? 1 : 0).Byte(q.s.BurstCommand(*message)).Bytes(b.variables);
            q.Byte(*message).Byte(static_cast<std::uint8_t>(q.s.BurstMessageCount()));
            q.U16(static_cast<std::uint16_t>(b.updatePeriod >> 16)).U16(static_cast<std::uint16_t>(b.updatePeriod));
            q.U16(static_cast<std::uint16_t>(b.maxUpdatePeriod >> 16))
                .U16(static_cast<std::uint16_t>(b.maxUpdatePeriod));
            return q.Byte(b.triggerMode).Byte(b.triggerClass).Byte(b.triggerUnit).Float(b.triggerLevel).Ok();
        } },
    { 107, 8, Kind::Write,
        [](Exchange& q) {
            if (q.s.universalRevision < 7)
                return kNotImplemented; // one burst message, configured by 108 and 109 alone
            const auto message = BurstMessageOf(q, 8);
            if (!message)
                return kInvalidBurstMessage;
            std::copy_n(q.data.begin(), 8, q.s.burstMessages[*message].variables.begin());
            return EchoAll(q, q.data.size() > 8 ? 9 : 8);
        } },
    { 108, 1, Kind::Write,
        [](Exchange& q) {
            const auto message = BurstMessageOf(q, 1);
            if (!message)
                return kInvalidBurstMessage;
            if (q.data[0] < 1 || q.data[0] > 3)
                return kInvalidSelection;
            q.s.BurstCommand(*message) = q.data[0];
            return EchoAll(q, q.data.size() > 1 && q.s.universalRevision >= 7 ? 2 : 1);
        } },
    { 109, 1, Kind::Write,
        [](Exchange& q) {
            const auto message = BurstMessageOf(q, 1);
            if (!message)
                return kInvalidBurstMessage;
            if (q.data[0] > 1)
                return kInvalidSelection;
            q.s.BurstOn(*message) = q.data[0] == 1;
            return EchoAll(q, q.data.size() > 1 && q.s.universalRevision >= 7 ? 2 : 1);
        } },
    { 48, 0, Kind::Read, // additional device status
        [](Exchange& q) {
            const ProcessValues v = q.Process();
            const auto specific = static_cast<std::uint8_t>(
                (q.s.moreStatusAvailable ? 0x01 : 0x00) | (v.outOfLimits ? 0x02 : 0x00) | (v.saturated ? 0x04 : 0x00));
            // Six device-specific bytes, extended device status, operating mode, standardized
            // status 0.
            return q.Bytes({ specific, 0, 0, 0, 0, 0, 0, 0, 0 }).Ok();
        } },
    { 128, 0, Kind::Read,
        [](Exchange& q) {
            q.reply.assign(13, 0); // reserved
            return q.Pressures({ q.s.upperTrimValue, q.s.lowerTrimValue }).Ok();
        } },
    { 130, 5, Kind::Write, [](Exchange& q) { return SensorTrim(q, true); } },
    { 131, 5, Kind::Write, [](Exchange& q) { return SensorTrim(q, false); } },
    { 134, 2, Kind::Write, [](Exchange& q) { return Select(q, q.data[0] <= 3, q.s.displayMode); } },
    { 135, 2, Kind::Write,
        [](Exchange& q) {
            const std::uint8_t direction = q.data[0];
            return Select(q, direction == 0 || direction == 1 || direction == 239, q.s.alarmDirection);
        } },
    { 165, 0, Kind::Read, [](Exchange& q) { return q.Byte(q.s.displayMode).Ok(); } },
    { 172, 6, Kind::Read,
        [](Exchange& q) {
            if (!q.HasKey(TransmitterModel::kSoftwareVersionKey))
                return kAccessRestricted;
            q.Echo();
            const std::string& version = q.s.softwareVersion;
            for (std::size_t i = 0; i < 6; ++i)
                q.Byte(i < version.size() ? static_cast<std::uint8_t>(version[i]) : 0);
            return kOk;
        } },
    { 192, 2, Kind::Read, // the protection switch itself
        [](Exchange& q) { return Select(q, q.data[0] <= 1, q.s.writeProtected); } },
    { 193, 12, Kind::Write,
        [](Exchange& q) {
            auto& s = q.s;
            if (!q.HasKey(TransmitterModel::kLongAddressKey))
                return kAccessRestricted;
            // A 16-bit device type: its high byte is command 0 data byte 1.
            s.manufacturerId = q.data[6];
            s.deviceType = q.data[7];
            s.deviceId = q.U24At(9);
            return q.Echo();
        } },
    { 213, 1, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            if (q.data[0] != 0x01)
                return kInvalidSelection;
            // Raw converter counts (the tool divides them by 256).
            const double raw = q.model.RawPressure(q.nowMs);
            const double fraction = (raw - s.sensorLowerLimit) / (s.sensorUpperLimit - s.sensorLowerLimit);
            q.Byte(0x01)
                .FloatLE((8000.0 + 48000.0 * fraction) * 256.0) // DP
                .FloatLE(30150.0 * 256.0) // T2
                .FloatLE(30210.0 * 256.0) // T1
                .FloatLE(25000.0 * 256.0) // TS
                .FloatLE(25331.25 * 256.0); // AP
            return kOk;
        } },
    { 214, 0, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            const ProcessValues v = q.Process();
            return q.Byte(s.outUnit)
                .Float(s.outLower + v.percent / 100.0 * (double { s.outUpper } - s.outLower))
                .Float(s.outLower)
                .Float(s.outUpper)
                .Ok();
        } },
    { 215, 9, Kind::Write,
        [](Exchange& q) {
            auto& s = q.s;
            const float lower = q.FloatAt(1);
            const float upper = q.FloatAt(5);
            if (!IsOutUnit(q.data[0]) || !std::isfinite(lower) || !std::isfinite(upper))
                return kInvalidSelection;
            s.outUnit = q.data[0];
            s.outLower = lower;
            s.outUpper = upper;
            return q.Echo();
        } },
    { 218, 0, Kind::Read, [](Exchange& q) { return q.Float(q.s.lowCutoff).Ok(); } },
    { 219, 4, Kind::Write, [](Exchange& q) { return WriteFloat(q, 0.0f, 20.0f, q.s.lowCutoff); } },
    { 221, 0, Kind::Read,
        [](Exchange& q) { return q.Byte(q.s.alarmDirection).Float(q.s.alarmLowMa).Float(q.s.alarmHighMa).Ok(); } },
    { 222, 8, Kind::Write,
        [](Exchange& q) {
            return WriteCurrentPair(q, { 3.5f, 8.0f, 16.0f, 22.0f }, q.s.alarmLowMa, q.s.alarmHighMa);
        } },
    { 223, 0, Kind::Read,
        [](Exchange& q) {
            const auto& s = q.s;
            return q.Float(s.saturationLowMa).Float(s.saturationHighMa).Pressures({ s.lowAlert, s.highAlert }).Ok();
        } },
    { 224, 8, Kind::Write,
        [](Exchange& q) {
            return WriteCurrentPair(q, { 3.6f, 8.0f, 16.0f, 22.0f }, q.s.saturationLowMa, q.s.saturationHighMa);
        } },
    { 227, 3, Kind::Write,
        [](Exchange& q) {
            if (q.data[0] != 0x06)
                return kInvalidSelection;
            q.s.manufacturerCode = static_cast<std::uint16_t>((q.data[1] << 8) | q.data[2]);
            return q.Echo();
        } },
};

const Command* FindCommand(std::uint8_t number)
{
    const auto* found = std::find_if(
        std::begin(kCommands), std::end(kCommands), [&](const Command& c) { return c.number == number; });
    return found != std::end(kCommands) ? found : nullptr;
}

} // namespace

TransmitterModel::TransmitterModel(const TransmitterConfig& config)
    : config_(config)
{
    auto& s = state_;
    s.pollingAddress = std::clamp(config.pollingAddress, 0, 63);
    s.loopCurrentEnabled = s.pollingAddress == 0;
    s.universalRevision = config.universalRevision;
    s.manufacturerId = config.manufacturerId;
    s.deviceType = config.deviceType;
    s.deviceId = config.deviceId & 0xFFFFFF;
    s.manufacturerCode = config.manufacturerCode;
    s.softwareVersion = config.softwareVersion;
    s.writeProtected = config.writeProtected;
    s.burstMode = config.burstMode;
    s.burstCommand = (config.burstCommand >= 1 && config.burstCommand <= 3) ? config.burstCommand : 1;
    s.sensorUpperLimit = config.sensorUpperLimit;
    s.sensorLowerLimit = config.sensorLowerLimit;
    s.minimumSpan = config.minimumSpan;
    s.lowAlert = config.sensorLowerLimit;
    s.highAlert = config.sensorUpperLimit;
    // Factory trim: the identity line.
    s.lowerTrimRaw = s.lowerTrimValue = 0.0;
    s.upperTrimRaw = s.upperTrimValue = config.sensorUpperLimit != 0.0 ? config.sensorUpperLimit : 1.0;
    s.sensorOffsetKPa = config.sensorOffsetKPa;
    s.outputErrorMa = config.outputErrorMa;
    s.foreign = config.foreign;
    if (s.foreign) {
        s.pvUnit = 75; // kg/h
        s.upperRange = 2500.0;
        s.date = { 13, 12, 126 }; // 13 December 2026, HART's order
    }

    const auto tag = PackAsciiField(config.tag, 8);
    std::copy(tag.begin(), tag.end(), s.tag.begin());
    const auto descriptor = PackAsciiField(s.foreign ? "MASS FLOWMETER" : "PRESSURE XMTR", 16);
    std::copy(descriptor.begin(), descriptor.end(), s.descriptor.begin());
    const auto message = PackAsciiField(s.foreign ? "SIMULATED FLOW DEVICE" : "SIMULATED TRANSMITTER", 32);
    std::copy(message.begin(), message.end(), s.message.begin());
    s.assemblyNumber = 70000;
    s.longTag.fill(' ');
    const std::string longTag = s.foreign ? "SIMULATED MASS FLOW DEVICE" : "SIMULATED PRESSURE TRANSMITTER";
    std::copy(longTag.begin(), longTag.end(), s.longTag.begin());
}

void TransmitterModel::SetWave(double amplitudeKPa, double periodS)
{
    config_.waveAmplitude = amplitudeKPa;
    config_.wavePeriodS = periodS;
}

double TransmitterModel::RawPressure(double nowMs) const
{
    double p = config_.pressure;
    if (config_.waveAmplitude != 0.0 && config_.wavePeriodS > 0.0)
        p += config_.waveAmplitude * std::sin(2.0 * std::numbers::pi * (nowMs / 1000.0) / config_.wavePeriodS);
    return p + state_.sensorOffsetKPa;
}

void TransmitterModel::AdvanceDamping(double nowMs)
{
    const double target = Corrected(state_, RawPressure(nowMs));
    if (!started_ || state_.damping <= 0.0f) {
        dampedKPa_ = target;
    } else if (nowMs > lastMs_) {
        // First-order lag over the elapsed time.
        const double k = std::exp(-(nowMs - lastMs_) / (1000.0 * state_.damping));
        dampedKPa_ = target + (dampedKPa_ - target) * k;
    }
    if (!started_ || nowMs > lastMs_)
        lastMs_ = nowMs;
    started_ = true;
}

ProcessValues TransmitterModel::Process(double nowMs)
{
    AdvanceDamping(nowMs);
    const auto& s = state_;
    ProcessValues v;
    const double raw = RawPressure(nowMs);
    v.appliedKPa = Corrected(s, raw);
    v.pvKPa = dampedKPa_;
    v.outOfLimits = Above(raw, s.sensorUpperLimit) || Below(raw, s.sensorLowerLimit);

    const double span = s.upperRange - s.lowerRange;
    double percent = span != 0.0 ? (v.pvKPa - s.lowerRange) / span * 100.0 : 0.0;
    if (s.transferFunction == 1)
        percent = percent > 0.0 ? 100.0 * std::sqrt(percent / 100.0) : 0.0;
    if (s.lowCutoff > 0.0f && percent < s.lowCutoff)
        percent = 0.0;
    v.percent = percent;

    if (!s.loopCurrentEnabled) {
        v.currentMa = 4.0;
    } else if (s.fixedCurrent) {
        v.currentMa = s.fixedCurrentMa;
    } else {
        const double current = 4.0 + 0.16 * percent;
        v.currentMa = std::clamp<double>(current, s.saturationLowMa, s.saturationHighMa);
        v.saturated = v.currentMa != current;
    }
    v.analogMa = OutputSetting(s, v.currentMa) + s.outputErrorMa;
    return v;
}

std::uint8_t TransmitterModel::DeviceStatus(double nowMs)
{
    const ProcessValues v = Process(nowMs);
    auto status = state_.injectedStatus;
    if (state_.configChanged)
        status |= 0x40;
    if (state_.moreStatusAvailable)
        status |= 0x10;
    if (state_.fixedCurrent || !state_.loopCurrentEnabled)
        status |= 0x08;
    if (v.saturated)
        status |= 0x04;
    if (v.outOfLimits)
        status |= 0x01;
    return status;
}

std::array<std::uint8_t, 5> TransmitterModel::LongAddress() const
{
    return { static_cast<std::uint8_t>(state_.manufacturerId & 0x3F), state_.deviceType,
        static_cast<std::uint8_t>(state_.deviceId >> 16), static_cast<std::uint8_t>(state_.deviceId >> 8),
        static_cast<std::uint8_t>(state_.deviceId) };
}

bool TransmitterModel::IsAddressedBy(const HartFrame& request) const
{
    if (request.IsLong()) {
        if (request.address.size() != 5)
            return false;
        const auto own = LongAddress();
        return (request.address[0] & 0x3F) == own[0]
            && std::equal(request.address.begin() + 1, request.address.end(), own.begin() + 1);
    }
    return request.address.size() == 1 && (request.address[0] & 0x3F) == state_.pollingAddress;
}

std::optional<std::vector<std::uint8_t>> TransmitterModel::Answer(const HartFrame& request, double nowMs)
{
    if (request.FrameKind() != HartFrame::Kind::Stx || !request.checkOk || !request.expansion.empty()
        || !IsAddressedBy(request))
        return std::nullopt;

    const Result result = Execute(request.command, request.data, nowMs);
    std::vector<std::uint8_t> payload { result.code, DeviceStatus(nowMs) };
    // Just powered up: the first reply to each master says so.
    bool& coldStart = coldStartPending_[(request.address[0] & 0x80) != 0 ? 1 : 0];
    if (coldStart)
        payload[1] |= 0x20;
    coldStart = false;
    payload.insert(payload.end(), result.data.begin(), result.data.end());

    // Answer at the address the request used, to the master that sent it.
    std::vector<std::uint8_t> address = request.address;
    address[0] = static_cast<std::uint8_t>((address[0] & 0xBF) | (state_.Bursting() ? 0x40 : 0x00));
    return EncodeFrame(request.IsLong() ? 0x86 : 0x06, address, request.command, payload);
}

std::vector<std::uint8_t> TransmitterModel::BurstFrame(double nowMs)
{
    // The next bursting message from where the last frame's left off.
    int message = nextBurstMessage_ % state_.BurstMessageCount();
    for (int tried = 0; tried < state_.BurstMessageCount() && !state_.BurstOn(message); ++tried)
        message = (message + 1) % state_.BurstMessageCount();
    nextBurstMessage_ = message + 1;
    const std::uint8_t command = state_.BurstCommand(message);
    // The burst command is a read without request data (1, 2 or 3).
    const Result result = Execute(command, {}, nowMs);
    std::vector<std::uint8_t> payload { result.code, DeviceStatus(nowMs) };
    payload.insert(payload.end(), result.data.begin(), result.data.end());
    auto address = LongAddress();
    address[0] |= static_cast<std::uint8_t>(0x40 | (nextBurstPrimary_ ? 0x80 : 0x00));
    nextBurstPrimary_ = !nextBurstPrimary_;
    return EncodeFrame(0x81, address, command, payload);
}

TransmitterModel::Result TransmitterModel::Execute(
    std::uint8_t number, std::span<const std::uint8_t> data, double nowMs)
{
    AdvanceDamping(nowMs);
    if (const auto refused = state_.refusedCommands.find(number); refused != state_.refusedCommands.end())
        return { refused->second, {} };
    const Command* command = Implements(state_, number) ? FindCommand(number) : nullptr;
    // Device-specific numbers mean this maker's commands only on this maker's instruments (as
    // built: a relabelled manufacturer identification changes nothing).
    const bool makersInstrument
        = config_.universalRevision >= 7 ? config_.manufacturerCode == 0x005A : config_.manufacturerId == 0x5A;
    if (command == nullptr || (number >= 128 && number <= 253 && !makersInstrument))
        return { kNotImplemented, {} };
    if (data.size() < command->requestBytes)
        return { kTooFewBytes, {} };
    const bool write = command->kind == Kind::Write;
    if (write && state_.writeProtected)
        return { kWriteProtected, {} };
    Exchange q { *this, state_, data, command->requestBytes, nowMs };
    const std::uint8_t code = command->handle(q);
    if (write && (code == kOk || q.changedDespiteWarning)) {
        state_.configChanged = true;
        ++state_.configChangeCounter;
    }
    return { code, std::move(q.reply) };
}

} // namespace lw
