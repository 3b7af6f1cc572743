#pragma once

#include "FrameParser.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lw {

// What a simulated transmitter is at power-up. Pressures are in kPa.
struct TransmitterConfig {
    int pollingAddress = 0; // 0..63
    int universalRevision = 7; // 5 or 7: selects the command 0 reply layout
    std::uint8_t manufacturerId = 0x5A; // command 0 data byte 1
    std::uint8_t deviceType = 0x7C; // command 0 data byte 2
    std::uint32_t deviceId = 0x001234; // 24 bits
    std::uint16_t manufacturerCode = 0x005A; // command 0 data bytes 17-18 (revision 7)
    std::string softwareVersion = "R12.50"; // six characters
    std::string tag = "PT-101"; // up to eight characters of Packed ASCII
    bool writeProtected = false;
    bool burstMode = false;
    std::uint8_t burstCommand = 1; // 1, 2 or 3
    double sensorUpperLimit = 1000.0;
    double sensorLowerLimit = -100.0;
    double minimumSpan = 10.0;
    // Applied pressure: pressure + waveAmplitude * sin(2 pi t / wavePeriodS).
    double pressure = 25.0;
    double waveAmplitude = 0.0;
    double wavePeriodS = 60.0;
    // Errors of an instrument out of calibration: the sensor reads this much high (kPa), the
    // analogue output drives this much above the current it means (mA).
    double sensorOffsetKPa = 0.0;
    double outputErrorMa = 0.0;
    // Another maker's instrument (ForeignFlowConfig): a mass flow device whose process value,
    // limits and range are in kg/h where the fields above say kPa, with four device variables,
    // the date in HART's order (day, month, year - 1900) and none of the maker's commands
    // 128-253.
    bool foreign = false;
};

// One burst message of a revision 7 instrument: what it publishes and how often.
struct BurstMessage {
    bool on = false;
    std::uint8_t command = 1; // 1, 2 or 3
    std::array<std::uint8_t, 8> variables { 0, 250, 250, 250, 250, 250, 250, 250 }; // device variables
    std::uint32_t updatePeriod = 16000; // 1/32 ms: 0.5 s
    std::uint32_t maxUpdatePeriod = 1920000; // 60 s
    std::uint8_t triggerMode = 0; // continuous
    std::uint8_t triggerClass = 0;
    std::uint8_t triggerUnit = 250; // not used
    float triggerLevel = 0.0f;
};

// Everything the instrument stores. Pressures in kPa whatever the unit shown; the unit
// codes only change how values travel.
struct TransmitterState {
    int pollingAddress = 0;
    bool loopCurrentEnabled = true; // false in multidrop: the output stays at 4 mA
    int universalRevision = 7;
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    std::uint32_t deviceId = 0;
    std::uint16_t manufacturerCode = 0;
    std::string softwareVersion;
    // The protection code command 15 reports: 0 off, 1 on. Writes are refused while it is not
    // 0; a code above 1 comes only from a faulty board.
    std::uint8_t writeProtected = 0;
    // Burst message 0, the one an instrument before revision 7 has: on or off, and its command.
    bool burstMode = false;
    std::uint8_t burstCommand = 1;
    // A revision 7 instrument has three burst messages. Message 0's on/off and command are the
    // two above; its other settings and all of messages 1 and 2 are here.
    std::array<BurstMessage, 3> burstMessages {};
    bool configChanged = false; // until command 38 resets it
    bool moreStatusAvailable = false; // while a fault is injected on the line
    std::uint8_t injectedStatus = 0; // device status bits set from outside (e.g. a malfunction)
    std::uint16_t configChangeCounter = 0;
    bool foreign = false; // TransmitterConfig::foreign

    double sensorUpperLimit = 0, sensorLowerLimit = 0, minimumSpan = 0;
    std::uint8_t pvUnit = 12; // kPa
    std::uint8_t transferFunction = 0; // 0 linear, 1 square root
    double upperRange = 100.0, lowerRange = 0.0;
    float damping = 0.5f; // seconds
    std::uint8_t alarmDirection = 0; // 0 high, 1 low, 239 keep
    std::uint8_t displayMode = 0; // 0 PV, 1 percent, 2 current, 3 OUT
    float lowCutoff = 0.0f; // percent of range

    std::array<std::uint8_t, 6> tag {};
    std::array<std::uint8_t, 12> descriptor {};
    // As the instrument keeps it: year - 1900, month, day; a foreign one day, month, year - 1900.
    std::array<std::uint8_t, 3> date { 124, 1, 15 };
    std::array<std::uint8_t, 24> message {};
    std::uint32_t assemblyNumber = 0;
    std::array<std::uint8_t, 32> longTag {};

    // Sensor trim: raw sensor pressure -> corrected pressure, a line through two points.
    double lowerTrimRaw = 0, lowerTrimValue = 0, upperTrimRaw = 0, upperTrimValue = 0;
    // Loop current: fixed-current mode and the readings the D/A trims were given.
    bool fixedCurrent = false;
    float fixedCurrentMa = 0.0f;
    float dacZeroReadingMa = 4.0f, dacGainReadingMa = 20.0f;
    // The output settings the D/A trims were made at: with the readings, two points of the
    // output's real characteristic, from which it picks the setting for a current.
    double dacZeroSettingMa = 4.0, dacGainSettingMa = 20.0;
    // Out of calibration: the sensor's error in kPa, the output's in mA (what a meter in the
    // loop sees above the current meant).
    double sensorOffsetKPa = 0.0;
    double outputErrorMa = 0.0;
    float alarmLowMa = 3.6f, alarmHighMa = 21.0f;
    float saturationLowMa = 3.8f, saturationHighMa = 20.5f;
    double lowAlert = 0, highAlert = 0;
    std::uint8_t outUnit = 19; // m3/h
    float outLower = 0.0f, outUpper = 100.0f;

    // Commands answered with the given response code and nothing but the two status bytes,
    // as an error reply is (e.g. 64, not implemented, or 32, busy), whatever they ask.
    std::map<std::uint8_t, std::uint8_t> refusedCommands;

    // How many burst messages the instrument has: 3 from revision 7, 1 before.
    int BurstMessageCount() const { return universalRevision >= 7 ? 3 : 1; }
    bool& BurstOn(int number) { return number == 0 ? burstMode : burstMessages[number].on; }
    bool BurstOn(int number) const { return number == 0 ? burstMode : burstMessages[number].on; }
    std::uint8_t& BurstCommand(int number) { return number == 0 ? burstCommand : burstMessages[number].command; }
    // Some message is bursting (the burst bit of every frame).
    bool Bursting() const
    {
        for (int m = 0; m < BurstMessageCount(); ++m)
            if (BurstOn(m))
                return true;
        return false;
    }
};

// Live values at one instant.
struct ProcessValues {
    double appliedKPa = 0; // the sensor's corrected reading, undamped
    double pvKPa = 0; // after damping
    double percent = 0; // of range, after transfer function and cutoff
    double currentMa = 0; // as the instrument means it (what command 2 reports)
    double analogMa = 0; // what a meter in the loop reads: after the output's error and trims
    bool saturated = false;
    bool outOfLimits = false;
};

// A HART pressure transmitter: answers every command the tool sends, keeps what is
// written, and produces process values that follow a configurable pressure over time.
// Times are milliseconds on the caller's clock.
class TransmitterModel {
public:
    struct Result {
        std::uint8_t code = 0; // response code
        std::vector<std::uint8_t> data; // command data after the two status bytes
    };

    // Commands whose request carries the maker's fixed access payload.
    static constexpr std::array<std::uint8_t, 6> kSoftwareVersionKey { 0x7D, 0x13, 0xA2, 0xC4, 0x5E, 0x09 };
    static constexpr std::array<std::uint8_t, 6> kLongAddressKey { 0x0C, 0x04, 0x84, 0x07, 0x98, 0x25 };

    explicit TransmitterModel(const TransmitterConfig& config = {});

    TransmitterState& State() { return state_; }
    const TransmitterState& State() const { return state_; }
    const TransmitterConfig& Config() const { return config_; }

    void SetPressure(double kPa) { config_.pressure = kPa; }
    void SetWave(double amplitudeKPa, double periodS);
    // The raw sensor pressure at a time.
    double RawPressure(double nowMs) const;
    ProcessValues Process(double nowMs);

    // True when the request's address is this instrument's (short: polling address; long:
    // manufacturer & 0x3F, device type, device identification). The master and burst bits
    // are ignored.
    bool IsAddressedBy(const HartFrame& request) const;
    // The reply frame (delimiter through check byte) to a master's request, or nothing when
    // the instrument stays silent: not a request, not addressed to it, or a bad check byte.
    std::optional<std::vector<std::uint8_t>> Answer(const HartFrame& request, double nowMs);
    // The next burst frame; the master bit alternates from frame to frame, and the bursting
    // messages take turns. Call only while State().Bursting().
    std::vector<std::uint8_t> BurstFrame(double nowMs);

    // Runs one command: response code and reply data. Each command is one entry of the table
    // in TransmitterModel.cpp.
    Result Execute(std::uint8_t command, std::span<const std::uint8_t> data, double nowMs);
    // The second status byte after the last command, without the cold start bit (which
    // Answer adds for the first reply to each master).
    std::uint8_t DeviceStatus(double nowMs);
    std::array<std::uint8_t, 5> LongAddress() const;

private:
    void AdvanceDamping(double nowMs);

    TransmitterConfig config_;
    TransmitterState state_;
    double dampedKPa_ = 0;
    double lastMs_ = 0;
    bool started_ = false;
    bool nextBurstPrimary_ = true;
    int nextBurstMessage_ = 0; // where the search for the next bursting message starts
    // Cold start is reported once to each master: [0] secondary, [1] primary.
    std::array<bool, 2> coldStartPending_ { true, true };
};

} // namespace lw
