#include "TransmitterModel.h"

#include "HartCodec.h"
#include "InstrumentUnits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lw {
namespace {

// Response codes.
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooLarge = 3;
constexpr std::uint8_t kTooSmall = 4;
constexpr std::uint8_t kTooFewBytes = 5;
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kNotImplemented = 64;
constexpr std::uint8_t kAccessRestricted = 16;

constexpr std::uint8_t kTemperatureUnitC = 32;

struct CommandInfo {
    std::uint8_t command;
    std::uint8_t requestBytes; // least number of request data bytes
    bool write; // refused while write-protected, sets the configuration-changed flag
};

constexpr CommandInfo kCommands[] = {
    { 0, 0, false },
    { 1, 0, false },
    { 2, 0, false },
    { 3, 0, false },
    { 6, 1, true },
    { 12, 0, false },
    { 13, 0, false },
    { 14, 0, false },
    { 15, 0, false },
    { 16, 0, false },
    { 17, 24, true },
    { 18, 21, true },
    { 19, 3, true },
    { 20, 0, false },
    { 22, 32, true },
    { 34, 4, true },
    { 35, 9, true },
    { 36, 0, true },
    { 37, 0, true },
    { 40, 4, false },
    { 43, 0, true },
    { 44, 1, true },
    { 45, 4, true },
    { 46, 4, true },
    { 47, 1, true },
    { 108, 1, true },
    { 109, 1, true },
    { 128, 0, false },
    { 130, 5, true },
    { 131, 5, true },
    { 134, 2, true },
    { 135, 2, true },
    { 165, 0, false },
    { 172, 6, false },
    { 192, 2, false }, // the protection switch itself
    { 193, 12, true },
    { 213, 1, false },
    { 214, 0, false },
    { 215, 9, true },
    { 218, 0, false },
    { 219, 4, true },
    { 221, 0, false },
    { 222, 8, true },
    { 223, 0, false },
    { 224, 8, true },
    { 227, 3, true },
};

const CommandInfo* FindCommand(std::uint8_t command)
{
    for (const auto& info : kCommands)
        if (info.command == command)
            return &info;
    return nullptr;
}

void PutFloat(std::vector<std::uint8_t>& out, double value)
{
    const auto bytes = FloatToBytesBE(static_cast<float>(value));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutFloatLE(std::vector<std::uint8_t>& out, double value)
{
    const auto bytes = FloatToBytesBE(static_cast<float>(value));
    out.insert(out.end(), bytes.rbegin(), bytes.rend());
}

void PutU24(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

float GetFloat(std::span<const std::uint8_t> data, std::size_t at)
{
    return FloatFromBytesBE(data.data() + at);
}

std::uint32_t GetU24(std::span<const std::uint8_t> data, std::size_t at)
{
    return (std::uint32_t { data[at] } << 16) | (std::uint32_t { data[at + 1] } << 8) | data[at + 2];
}

TransmitterModel::Result Code(std::uint8_t code)
{
    return { code, {} };
}

TransmitterModel::Result Echo(std::span<const std::uint8_t> data, std::size_t count)
{
    return { kOk, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count)) };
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

// A current checked against an inclusive range in single precision.
std::optional<std::uint8_t> CurrentOutOfRange(float value, float low, float high)
{
    if (std::isnan(value))
        return kInvalidSelection;
    if (value > high)
        return kTooLarge;
    if (value < low)
        return kTooSmall;
    return std::nullopt;
}

// Bounds of a low/high current pair, in mA.
struct CurrentBounds {
    float lowMin, lowMax, highMin, highMax;
};

// Stores a low/high current pair written as two floats when both lie within their bounds.
TransmitterModel::Result WriteCurrentPair(
    std::span<const std::uint8_t> data, CurrentBounds bounds, float& lowMa, float& highMa)
{
    const float low = GetFloat(data, 0);
    const float high = GetFloat(data, 4);
    if (auto code = CurrentOutOfRange(low, bounds.lowMin, bounds.lowMax))
        return Code(*code);
    if (auto code = CurrentOutOfRange(high, bounds.highMin, bounds.highMax))
        return Code(*code);
    lowMa = low;
    highMa = high;
    return Echo(data, 8);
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

    const auto tag = PackAsciiField("PT-101", 8);
    std::copy(tag.begin(), tag.end(), s.tag.begin());
    const auto descriptor = PackAsciiField("PRESSURE XMTR", 16);
    std::copy(descriptor.begin(), descriptor.end(), s.descriptor.begin());
    const auto message = PackAsciiField("SIMULATED TRANSMITTER", 32);
    std::copy(message.begin(), message.end(), s.message.begin());
    s.assemblyNumber = 70000;
    s.longTag.fill(' ');
    const std::string longTag = "SIMULATED PRESSURE TRANSMITTER";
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
    return p;
}

double TransmitterModel::Corrected(double raw) const
{
    const auto& s = state_;
    const double slope = (s.upperTrimValue - s.lowerTrimValue) / (s.upperTrimRaw - s.lowerTrimRaw);
    return s.lowerTrimValue + (raw - s.lowerTrimRaw) * slope;
}

double TransmitterModel::ToPvUnit(double kPa) const
{
    return kPa / PressureUnitKPa(state_.pvUnit).value_or(1.0);
}

void TransmitterModel::AdvanceDamping(double nowMs)
{
    const double target = Corrected(RawPressure(nowMs));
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
    v.appliedKPa = Corrected(raw);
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
    return v;
}

std::uint8_t TransmitterModel::DeviceStatus(double nowMs)
{
    const ProcessValues v = Process(nowMs);
    std::uint8_t status = 0;
    if (state_.configChanged)
        status |= 0x40;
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
    payload.insert(payload.end(), result.data.begin(), result.data.end());

    // Answer at the address the request used, to the master that sent it.
    std::vector<std::uint8_t> address = request.address;
    address[0] = static_cast<std::uint8_t>((address[0] & 0xBF) | (state_.burstMode ? 0x40 : 0x00));
    return EncodeFrame(request.IsLong() ? 0x86 : 0x06, address, request.command, payload);
}

std::vector<std::uint8_t> TransmitterModel::BurstFrame(double nowMs)
{
    const Result result = Read(state_.burstCommand, {}, nowMs);
    std::vector<std::uint8_t> payload { result.code, DeviceStatus(nowMs) };
    payload.insert(payload.end(), result.data.begin(), result.data.end());
    auto address = LongAddress();
    address[0] |= static_cast<std::uint8_t>(0x40 | (nextBurstPrimary_ ? 0x80 : 0x00));
    nextBurstPrimary_ = !nextBurstPrimary_;
    return EncodeFrame(0x81, address, state_.burstCommand, payload);
}

TransmitterModel::Result TransmitterModel::Execute(
    std::uint8_t command, std::span<const std::uint8_t> data, double nowMs)
{
    AdvanceDamping(nowMs);
    const CommandInfo* info = FindCommand(command);
    if (info == nullptr)
        return Code(kNotImplemented);
    if (data.size() < info->requestBytes)
        return Code(kTooFewBytes);
    if (!info->write)
        return Read(command, data, nowMs);
    if (state_.writeProtected)
        return Code(kWriteProtected);
    Result result = Write(command, data, nowMs);
    if (result.code == kOk || (command == 37 && result.code == 14)) {
        state_.configChanged = true;
        ++state_.configChangeCounter;
    }
    return result;
}

TransmitterModel::Result TransmitterModel::Read(std::uint8_t command, std::span<const std::uint8_t> data, double nowMs)
{
    auto& s = state_;
    Result r;
    auto& out = r.data;
    switch (command) {
    case 0:
        out = { 254, s.manufacturerId, s.deviceType, 5, static_cast<std::uint8_t>(s.universalRevision), 1, 3,
            static_cast<std::uint8_t>(1 << 3), 0 };
        PutU24(out, s.deviceId);
        if (s.universalRevision >= 6) {
            out.push_back(5); // preambles from slave to master
            out.push_back(2); // device variables
            out.push_back(static_cast<std::uint8_t>(s.configChangeCounter >> 8));
            out.push_back(static_cast<std::uint8_t>(s.configChangeCounter));
            out.push_back(0); // extended device status
            out.push_back(static_cast<std::uint8_t>(s.manufacturerCode >> 8));
            out.push_back(static_cast<std::uint8_t>(s.manufacturerCode));
            out.push_back(static_cast<std::uint8_t>(config_.manufacturerCode >> 8)); // private label distributor
            out.push_back(static_cast<std::uint8_t>(config_.manufacturerCode));
            out.push_back(1); // device profile: process automation
        }
        break;
    case 1: {
        const ProcessValues v = Process(nowMs);
        out.push_back(s.pvUnit);
        PutFloat(out, ToPvUnit(v.pvKPa));
        break;
    }
    case 2: {
        const ProcessValues v = Process(nowMs);
        PutFloat(out, v.currentMa);
        PutFloat(out, v.percent);
        break;
    }
    case 3: {
        const ProcessValues v = Process(nowMs);
        PutFloat(out, v.currentMa);
        out.push_back(s.pvUnit);
        PutFloat(out, ToPvUnit(v.pvKPa));
        out.push_back(kTemperatureUnitC);
        PutFloat(out, 25.0);
        break;
    }
    case 12:
        out.assign(s.message.begin(), s.message.end());
        break;
    case 13:
        out.assign(s.tag.begin(), s.tag.end());
        out.insert(out.end(), s.descriptor.begin(), s.descriptor.end());
        out.insert(out.end(), s.date.begin(), s.date.end());
        break;
    case 14:
        PutU24(out, s.deviceId); // sensor serial number
        out.push_back(s.pvUnit);
        PutFloat(out, ToPvUnit(s.sensorUpperLimit));
        PutFloat(out, ToPvUnit(s.sensorLowerLimit));
        PutFloat(out, ToPvUnit(s.minimumSpan));
        break;
    case 15:
        out = { s.alarmDirection, s.transferFunction, s.pvUnit };
        PutFloat(out, ToPvUnit(s.upperRange));
        PutFloat(out, ToPvUnit(s.lowerRange));
        PutFloat(out, s.damping);
        out.push_back(s.writeProtected ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(config_.manufacturerCode)); // private label distributor
        if (s.universalRevision >= 6)
            out.push_back(0); // analog channel flags
        break;
    case 16:
        PutU24(out, s.assemblyNumber);
        break;
    case 20:
        out.assign(s.longTag.begin(), s.longTag.end());
        break;
    case 40:
        return FixCurrent(data);
    case 128:
        out.assign(13, 0); // reserved
        out.push_back(s.pvUnit);
        PutFloat(out, ToPvUnit(s.upperTrimValue));
        PutFloat(out, ToPvUnit(s.lowerTrimValue));
        break;
    case 165:
        out.push_back(s.displayMode);
        break;
    case 172:
        if (!std::equal(kSoftwareVersionKey.begin(), kSoftwareVersionKey.end(), data.begin()))
            return Code(kAccessRestricted);
        out.assign(data.begin(), data.begin() + 6);
        for (std::size_t i = 0; i < 6; ++i)
            out.push_back(i < s.softwareVersion.size() ? static_cast<std::uint8_t>(s.softwareVersion[i]) : 0);
        break;
    case 192:
        if (data[0] > 1)
            return Code(kInvalidSelection);
        s.writeProtected = data[0] == 1;
        return Echo(data, 2);
    case 213: {
        if (data[0] != 0x01)
            return Code(kInvalidSelection);
        // Raw converter counts (the tool divides them by 256).
        const double raw = RawPressure(nowMs);
        const double fraction = (raw - s.sensorLowerLimit) / (s.sensorUpperLimit - s.sensorLowerLimit);
        out.push_back(0x01);
        PutFloatLE(out, (8000.0 + 48000.0 * fraction) * 256.0); // DP
        PutFloatLE(out, 30150.0 * 256.0); // T2
        PutFloatLE(out, 30210.0 * 256.0); // T1
        PutFloatLE(out, 25000.0 * 256.0); // TS
        PutFloatLE(out, 25331.25 * 256.0); // AP
        break;
    }
    case 214: {
        const ProcessValues v = Process(nowMs);
        out.push_back(s.outUnit);
        PutFloat(out, s.outLower + v.percent / 100.0 * (double { s.outUpper } - s.outLower));
        PutFloat(out, s.outLower);
        PutFloat(out, s.outUpper);
        break;
    }
    case 218:
        PutFloat(out, s.lowCutoff);
        break;
    case 221:
        out.push_back(s.alarmDirection);
        PutFloat(out, s.alarmLowMa);
        PutFloat(out, s.alarmHighMa);
        break;
    case 223:
        PutFloat(out, s.saturationLowMa);
        PutFloat(out, s.saturationHighMa);
        out.push_back(s.pvUnit);
        PutFloat(out, ToPvUnit(s.lowAlert));
        PutFloat(out, ToPvUnit(s.highAlert));
        break;
    default:
        return Code(kNotImplemented);
    }
    return r;
}

TransmitterModel::Result TransmitterModel::Write(std::uint8_t command, std::span<const std::uint8_t> data, double nowMs)
{
    auto& s = state_;
    switch (command) {
    case 6:
        return SetPollingAddress(data);
    case 17:
        std::copy_n(data.begin(), 24, s.message.begin());
        return Echo(data, 24);
    case 18:
        std::copy_n(data.begin(), 6, s.tag.begin());
        std::copy_n(data.begin() + 6, 12, s.descriptor.begin());
        std::copy_n(data.begin() + 18, 3, s.date.begin());
        return Echo(data, 21);
    case 19:
        s.assemblyNumber = GetU24(data, 0);
        return Echo(data, 3);
    case 22:
        std::copy_n(data.begin(), 32, s.longTag.begin());
        return Echo(data, 32);
    case 34: {
        const float damping = GetFloat(data, 0);
        if (std::isnan(damping))
            return Code(kInvalidSelection);
        if (damping > 60.0f)
            return Code(kTooLarge);
        if (damping < 0.0f)
            return Code(kTooSmall);
        s.damping = damping;
        return Echo(data, 4);
    }
    case 35:
        return WriteRange(data);
    case 36:
        return ApplyRange(true, nowMs);
    case 37:
        return ApplyRange(false, nowMs);
    case 43:
        return ShiftZero(nowMs);
    case 44:
        if (!PressureUnitKPa(data[0]))
            return Code(kInvalidSelection);
        s.pvUnit = data[0];
        return Echo(data, 1);
    case 45:
        return TrimCurrent(false, data);
    case 46:
        return TrimCurrent(true, data);
    case 47:
        if (data[0] > 1)
            return Code(kInvalidSelection);
        s.transferFunction = data[0];
        return Echo(data, 1);
    case 108:
        if (data[0] < 1 || data[0] > 3)
            return Code(kInvalidSelection);
        s.burstCommand = data[0];
        return Echo(data, 1);
    case 109:
        if (data[0] > 1)
            return Code(kInvalidSelection);
        s.burstMode = data[0] == 1;
        return Echo(data, 1);
    case 130:
        return SensorTrim(true, data, nowMs);
    case 131:
        return SensorTrim(false, data, nowMs);
    case 134:
        if (data[0] > 3)
            return Code(kInvalidSelection);
        s.displayMode = data[0];
        return Echo(data, 2);
    case 135:
        if (data[0] != 0 && data[0] != 1 && data[0] != 239)
            return Code(kInvalidSelection);
        s.alarmDirection = data[0];
        return Echo(data, 2);
    case 193:
        if (!std::equal(kLongAddressKey.begin(), kLongAddressKey.end(), data.begin()))
            return Code(kAccessRestricted);
        // A 16-bit device type: its high byte is command 0 data byte 1.
        s.manufacturerId = data[6];
        s.deviceType = data[7];
        s.deviceId = GetU24(data, 9);
        return Echo(data, 12);
    case 215: {
        const float lower = GetFloat(data, 1);
        const float upper = GetFloat(data, 5);
        if (!IsOutUnit(data[0]) || !std::isfinite(lower) || !std::isfinite(upper))
            return Code(kInvalidSelection);
        s.outUnit = data[0];
        s.outLower = lower;
        s.outUpper = upper;
        return Echo(data, 9);
    }
    case 219: {
        const float cutoff = GetFloat(data, 0);
        if (auto code = CurrentOutOfRange(cutoff, 0.0f, 20.0f))
            return Code(*code);
        s.lowCutoff = cutoff;
        return Echo(data, 4);
    }
    case 222:
        return WriteCurrentPair(data, { 3.5f, 8.0f, 16.0f, 22.0f }, s.alarmLowMa, s.alarmHighMa);
    case 224:
        return WriteCurrentPair(data, { 3.6f, 8.0f, 16.0f, 22.0f }, s.saturationLowMa, s.saturationHighMa);
    case 227:
        if (data[0] != 0x06)
            return Code(kInvalidSelection);
        s.manufacturerCode = static_cast<std::uint16_t>((data[1] << 8) | data[2]);
        return Echo(data, 3);
    default:
        return Code(kNotImplemented);
    }
}

TransmitterModel::Result TransmitterModel::SetPollingAddress(std::span<const std::uint8_t> data)
{
    auto& s = state_;
    const int highest = s.universalRevision >= 6 ? 63 : 15;
    if (data[0] > highest)
        return Code(kInvalidSelection);
    s.pollingAddress = data[0];
    // Revision 7 may name the loop current mode; otherwise a non-zero address means multidrop.
    const bool withMode = s.universalRevision >= 6 && data.size() >= 2;
    s.loopCurrentEnabled = withMode ? data[1] != 0 : s.pollingAddress == 0;
    if (!s.loopCurrentEnabled)
        s.fixedCurrent = false;
    Result r { kOk, { data[0] } };
    if (s.universalRevision >= 6)
        r.data.push_back(s.loopCurrentEnabled ? 1 : 0);
    return r;
}

TransmitterModel::Result TransmitterModel::WriteRange(std::span<const std::uint8_t> data)
{
    auto& s = state_;
    const auto unitKPa = PressureUnitKPa(data[0]);
    const float upperValue = GetFloat(data, 1);
    const float lowerValue = GetFloat(data, 5);
    if (!unitKPa || !std::isfinite(upperValue) || !std::isfinite(lowerValue))
        return Code(kInvalidSelection);
    const double upper = upperValue * *unitKPa;
    const double lower = lowerValue * *unitKPa;

    // The tool shows the limits with three decimals: a limit typed back as shown is accepted.
    const double slack = 0.0005 * *unitKPa;
    const bool lowerHigh = Above(lower, s.sensorUpperLimit, slack), lowerLow = Below(lower, s.sensorLowerLimit, slack);
    const bool upperHigh = Above(upper, s.sensorUpperLimit, slack), upperLow = Below(upper, s.sensorLowerLimit, slack);
    if ((lowerHigh || lowerLow) && (upperHigh || upperLow))
        return Code(13);
    if (lowerHigh)
        return Code(9);
    if (lowerLow)
        return Code(10);
    if (upperHigh)
        return Code(11);
    if (upperLow)
        return Code(12);
    // A zero span would leave percent of range undefined; a reversed range is allowed.
    if (upper == lower)
        return Code(29);
    if (Below(std::fabs(upper - lower), s.minimumSpan))
        return Code(14);
    s.upperRange = upper;
    s.lowerRange = lower;
    return Echo(data, 9);
}

TransmitterModel::Result TransmitterModel::ApplyRange(bool upper, double nowMs)
{
    auto& s = state_;
    const double applied = Process(nowMs).appliedKPa;
    if (Above(applied, s.sensorUpperLimit))
        return Code(9);
    if (Below(applied, s.sensorLowerLimit))
        return Code(10);
    if (upper) {
        const double span = applied - s.lowerRange;
        if (span == 0.0)
            return Code(29);
        if (Below(std::fabs(span), s.minimumSpan))
            return Code(14);
        s.upperRange = applied;
        return {};
    }
    // The lower value moves to the applied pressure and pushes the upper one along.
    const double span = s.upperRange - s.lowerRange;
    s.lowerRange = applied;
    s.upperRange = applied + span;
    if (Above(s.upperRange, s.sensorUpperLimit) || Below(s.upperRange, s.sensorLowerLimit))
        return Code(14);
    return {};
}

TransmitterModel::Result TransmitterModel::ShiftZero(double nowMs)
{
    auto& s = state_;
    const double applied = Process(nowMs).appliedKPa;
    const double allowed = 0.1 * (s.sensorUpperLimit - s.sensorLowerLimit);
    if (applied > allowed)
        return Code(9);
    if (applied < -allowed)
        return Code(10);
    s.lowerTrimValue -= applied;
    s.upperTrimValue -= applied;
    return {};
}

TransmitterModel::Result TransmitterModel::SensorTrim(bool upper, std::span<const std::uint8_t> data, double nowMs)
{
    auto& s = state_;
    const auto unitKPa = PressureUnitKPa(data[0]);
    const float entered = GetFloat(data, 1);
    if (!unitKPa || std::isnan(entered))
        return Code(kInvalidSelection);
    const double value = entered * *unitKPa;
    if (Above(value, s.sensorUpperLimit))
        return Code(kTooLarge);
    if (Below(value, s.sensorLowerLimit))
        return Code(kTooSmall);
    const double raw = RawPressure(nowMs);
    const double reading = Corrected(raw);
    const double allowed = 0.1 * (s.sensorUpperLimit - s.sensorLowerLimit);
    if (reading - value > allowed)
        return Code(9);
    if (value - reading > allowed)
        return Code(10);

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
    return Echo(data, 5);
}

TransmitterModel::Result TransmitterModel::FixCurrent(std::span<const std::uint8_t> data)
{
    auto& s = state_;
    if (!s.loopCurrentEnabled)
        return Code(11); // multidrop
    const float current = GetFloat(data, 0);
    if (current == 0.0f) {
        s.fixedCurrent = false;
        s.fixedCurrentMa = 0.0f;
        return Echo(data, 4);
    }
    if (auto code = CurrentOutOfRange(current, 3.5f, 22.0f))
        return Code(*code);
    s.fixedCurrent = true;
    s.fixedCurrentMa = current;
    return Echo(data, 4);
}

TransmitterModel::Result TransmitterModel::TrimCurrent(bool gain, std::span<const std::uint8_t> data)
{
    auto& s = state_;
    if (!s.loopCurrentEnabled)
        return Code(11); // multidrop
    if (!s.fixedCurrent)
        return Code(9); // not in fixed-current mode
    const float reading = GetFloat(data, 0);
    if (auto code = gain ? CurrentOutOfRange(reading, 19.5f, 20.5f) : CurrentOutOfRange(reading, 3.5f, 4.5f))
        return Code(*code);
    (gain ? s.dacGainReadingMa : s.dacZeroReadingMa) = reading;
    return Echo(data, 4);
}

} // namespace lw
