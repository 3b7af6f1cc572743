/*
 * Defines a fixed table of HART commands, each giving a number, a name, whether it writes to the
 * instrument, and the byte layout of its request and of its reply. Layouts are arrays of
 * FieldLayout entries, each with a name, a type, a byte count, optional fixed content, and an
 * optional flag for fields an instrument may leave out at the end. Identical layouts are defined
 * once and referenced by several commands. ReadReply splits a reply payload into the response
 * code, the device status and the data bytes. It then decodes the data against the command's reply
 * layout and marks whether the data covered the whole layout. Commands exposes the table,
 * FindCommandLayout looks an entry up by number, and Words turns a response code into text for the
 * command that produced it.
 */
#include "Catalogue.h"

#include "ResponseCodes.h"

#include <algorithm>
#include <array>

namespace lw {
namespace {

using T = FieldType;

// Fixed request bytes.
constexpr std::uint8_t kSoftwareVersionKey[] = { 0x7D, 0x13, 0xA2, 0xC4, 0x5E, 0x09 };
// These are the first bytes of the request of command 193 (Write Long Address), fixed by
// kLongAddress.
constexpr std::uint8_t kLongAddressKey[] = { 0x0C, 0x04, 0x84, 0x07, 0x98, 0x25 };
// This single zero byte follows the value in the display, alarm direction and write-protect
// writes, and sits between the device type and device ID in the long address.
constexpr std::uint8_t kZero[] = { 0x00 };
// This is the converter set that command 213 requests; its reply echoes the set as a plain byte in
// kConverters.
constexpr std::uint8_t kConverterSet[] = { 0x01 };
// Command 227 sends this selector first; the reply returns it as an ordinary byte.
constexpr std::uint8_t kManufacturerCodeSelector[] = { 0x06 };

// Layouts, named for what they carry; a layout several commands share is written once.
constexpr FieldLayout kIdentity[] = {
    { "expansion", T::U8, 1 },
    { "manufacturer", T::U8, 1 },
    { "device-type", T::U8, 1 },
    { "request-preambles", T::U8, 1 },
    { "universal-revision", T::U8, 1 },
    { "device-revision", T::U8, 1 },
    { "software-revision", T::U8, 1 },
    { "hardware-revision", T::U8, 1 },
    { "flags", T::U8, 1 },
    { "device-id", T::U24, 3 },
    { "response-preambles", T::U8, 1, {}, true },
    { "device-variables", T::U8, 1, {}, true },
    { "config-change-counter", T::U16, 2, {}, true },
    { "extended-status", T::U8, 1, {}, true },
    { "manufacturer-code", T::U16, 2, {}, true },
    { "distributor-code", T::U16, 2, {}, true },
    { "device-profile", T::U8, 1, {}, true },
};
// The five bytes are the unit code followed by the four-byte primary value.
constexpr FieldLayout kPv[] = { { "unit", T::PressureUnit, 1 }, { "pv", T::Float, 4 } };
constexpr FieldLayout kCurrentPercent[] = { { "current", T::Float, 4 }, { "percent", T::Float, 4 } };
constexpr FieldLayout kPollingAddress[] = { { "address", T::U8, 1 } };
// Command 6 replies with this layout and command 7 reads it. Older instruments may stop after the
// address, so the loop current mode is optional.
constexpr FieldLayout kPollingAddressReply[] = { { "address", T::U8, 1 }, { "loop-current-mode", T::U8, 1, {}, true } };
// Burst messages: from revision 7 an instrument may publish several, each configured apart, and
// 103-109 name the message in a byte of their own. The byte is optional: left out, a request is
// the one an older instrument takes (a revision 7 instrument applies it to message 0).
constexpr FieldLayout kBurstMessage[] = { { "burst-message", T::U8, 1, {}, true } };
// Only the mode and command bytes are required. With every optional field present the reply is 27
// bytes, and fields are optional only from the end onward.
constexpr FieldLayout kBurstSettings[] = {
    { "burst-mode", T::U8, 1 },
    { "burst-command", T::U8, 1 },
    { "slot-0", T::U8, 1, {}, true },
    { "slot-1", T::U8, 1, {}, true },
    { "slot-2", T::U8, 1, {}, true },
    { "slot-3", T::U8, 1, {}, true },
    { "slot-4", T::U8, 1, {}, true },
    { "slot-5", T::U8, 1, {}, true },
    { "slot-6", T::U8, 1, {}, true },
    { "slot-7", T::U8, 1, {}, true },
    { "burst-message", T::U8, 1, {}, true },
    { "burst-messages", T::U8, 1, {}, true }, // how many messages the instrument has
    { "update-period", T::U32, 4, {}, true }, // 1/32 ms
    { "max-update-period", T::U32, 4, {}, true },
    { "trigger-mode", T::U8, 1, {}, true },
    { "trigger-class", T::U8, 1, {}, true },
    { "trigger-unit", T::U8, 1, {}, true },
    { "trigger-level", T::Float, 4, {}, true },
};
// In the writes (103, 104), the message byte is required and comes first, unlike the optional
// trailing message byte of 107-109.
constexpr FieldLayout kBurstPeriod[] = {
    { "burst-message", T::U8, 1 },
    { "update-period", T::U32, 4 },
    { "max-update-period", T::U32, 4 },
};
constexpr FieldLayout kBurstTrigger[] = {
    { "burst-message", T::U8, 1 },
    { "trigger-mode", T::U8, 1 },
    { "trigger-class", T::U8, 1 },
    { "trigger-unit", T::U8, 1 },
    { "trigger-level", T::Float, 4 },
};
constexpr FieldLayout kBurstSlots[] = {
    { "slot-0", T::U8, 1 },
    { "slot-1", T::U8, 1 },
    { "slot-2", T::U8, 1 },
    { "slot-3", T::U8, 1 },
    { "slot-4", T::U8, 1 },
    { "slot-5", T::U8, 1 },
    { "slot-6", T::U8, 1 },
    { "slot-7", T::U8, 1 },
    { "burst-message", T::U8, 1, {}, true },
};
// The message is a single packed field of 24 bytes, used both to read (12) and to write (17).
constexpr FieldLayout kMessage[] = { { "message", T::Packed, 24 } };
// This layout is shared by command 13 (read) and command 18 (write), 21 bytes in all.
constexpr FieldLayout kTagRecord[] = {
    { "tag", T::Packed, 6 },
    { "descriptor", T::Packed, 12 },
    { "date", T::Date, 3 },
};
// The sensor limits come as upper then lower, which is the reverse of the name order in kRange's
// neighbours.
constexpr FieldLayout kSensorLimits[] = {
    { "sensor-serial", T::U24, 3 },
    { "unit", T::PressureUnit, 1 },
    { "sensor-upper", T::Float, 4 },
    { "sensor-lower", T::Float, 4 },
    { "min-span", T::Float, 4 },
};
// The damping here is the value the certificate shows; analog-flags is the only optional field.
constexpr FieldLayout kDeviceInformation[] = {
    { "alarm-direction", T::U8, 1 },
    { "transfer-function", T::U8, 1 },
    { "unit", T::PressureUnit, 1 },
    { "upper", T::Float, 4 },
    { "lower", T::Float, 4 },
    { "damping", T::Float, 4 },
    { "write-protect", T::U8, 1 },
    { "distributor", T::U8, 1 },
    { "analog-flags", T::U8, 1, {}, true },
};
constexpr FieldLayout kAssembly[] = { { "assembly", T::U24, 3 } };
constexpr FieldLayout kLongTag[] = { { "long-tag", T::Latin1, 32 } };
constexpr FieldLayout kDamping[] = { { "damping", T::Float, 4 } };
// Range writes send the upper value before the lower one.
constexpr FieldLayout kRange[] = { { "unit", T::PressureUnit, 1 }, { "upper", T::Float, 4 }, { "lower", T::Float, 4 } };
constexpr FieldLayout kCurrent[] = { { "current", T::Float, 4 } };
constexpr FieldLayout kUnit[] = { { "unit", T::PressureUnit, 1 } };
constexpr FieldLayout kTransferFunction[] = { { "transfer-function", T::U8, 1 } };
constexpr FieldLayout kBurstCommand[] = { { "burst-command", T::U8, 1 }, { "burst-message", T::U8, 1, {}, true } };
constexpr FieldLayout kBurstMode[] = { { "burst-mode", T::U8, 1 }, { "burst-message", T::U8, 1, {}, true } };
// The 13 reserved bytes have no content given, so they only set the offset of the trim values at
// byte 13.
constexpr FieldLayout kTrimPoints[] = {
    { "reserved", T::Fixed, 13 },
    { "unit", T::PressureUnit, 1 },
    { "upper-trim", T::Float, 4 },
    { "lower-trim", T::Float, 4 },
};
// Upper (130) and lower (131) trim send the same unit-and-pressure pair; the command number alone
// decides which end is trimmed.
constexpr FieldLayout kTrim[] = { { "unit", T::PressureUnit, 1 }, { "pressure", T::Float, 4 } };
// A layout with a request byte array sends those bytes as they are; the empty name marks a field
// of fixed content only.
constexpr FieldLayout kDisplayWrite[] = { { "display", T::U8, 1 }, { "", T::Fixed, 1, kZero } };
constexpr FieldLayout kDisplay[] = { { "display", T::U8, 1 } };
constexpr FieldLayout kAlarmDirectionWrite[] = { { "alarm-direction", T::U8, 1 }, { "", T::Fixed, 1, kZero } };
constexpr FieldLayout kProtectWrite[] = { { "write-protect", T::U8, 1 }, { "", T::Fixed, 1, kZero } };
constexpr FieldLayout kVersionRequest[] = { { "key", T::Fixed, 6, kSoftwareVersionKey } };
// The reply repeats the six-byte key without checking its content, followed by six Latin-1
// characters.
constexpr FieldLayout kVersion[] = { { "key", T::Fixed, 6 }, { "version", T::Latin1, 6 } };
constexpr FieldLayout kLongAddress[] = {
    { "key", T::Fixed, 6, kLongAddressKey },
    { "device-type", T::U16, 2 },
    { "", T::Fixed, 1, kZero },
    { "device-id", T::U24, 3 },
};
constexpr FieldLayout kConverterRequest[] = { { "set", T::Fixed, 1, kConverterSet } };
// These are the only little-endian floats in the table; every other Float field is read as in the
// rest of HART.
constexpr FieldLayout kConverters[] = {
    { "set", T::U8, 1 },
    { "dp", T::FloatLE, 4 },
    { "t2", T::FloatLE, 4 },
    { "t1", T::FloatLE, 4 },
    { "ts", T::FloatLE, 4 },
    { "ap", T::FloatLE, 4 },
};
// The read includes the current OUT value between the unit and the range; the write (kOutRange)
// leaves it out.
constexpr FieldLayout kOut[] = {
    { "out-unit", T::OutUnit, 1 },
    { "out", T::Float, 4 },
    { "out-lower", T::Float, 4 },
    { "out-upper", T::Float, 4 },
};
constexpr FieldLayout kOutRange[] = {
    { "out-unit", T::OutUnit, 1 },
    { "out-lower", T::Float, 4 },
    { "out-upper", T::Float, 4 },
};
constexpr FieldLayout kCutoff[] = { { "cutoff", T::Float, 4 } };
// The read starts with the alarm direction, while the write (kCurrentPair) sends only low then
// high.
constexpr FieldLayout kAlarmCurrents[] = {
    { "alarm-direction", T::U8, 1 },
    { "alarm-low", T::Float, 4 },
    { "alarm-high", T::Float, 4 },
};
// The alarm and the saturation currents are written alike: low, then high.
constexpr FieldLayout kCurrentPair[] = { { "low", T::Float, 4 }, { "high", T::Float, 4 } };
// The read carries the unit and the two alert levels after the currents; the write shares
// kCurrentPair with the alarm currents.
constexpr FieldLayout kSaturation[] = {
    { "saturation-low", T::Float, 4 },
    { "saturation-high", T::Float, 4 },
    { "unit", T::PressureUnit, 1 },
    { "low-alert", T::Float, 4 },
    { "high-alert", T::Float, 4 },
};
// Six bytes of the maker's own status; an instrument of revision 6 or later adds the standard
// status bytes, which the tool shows as they come.
constexpr FieldLayout kAdditionalStatus[] = {
    { "device-specific-0", T::U8, 1 },
    { "device-specific-1", T::U8, 1 },
    { "device-specific-2", T::U8, 1 },
    { "device-specific-3", T::U8, 1 },
    { "device-specific-4", T::U8, 1 },
    { "device-specific-5", T::U8, 1 },
    { "extended-status", T::U8, 1, {}, true },
    { "operating-mode", T::U8, 1, {}, true },
    { "standardized-status-0", T::U8, 1, {}, true },
    { "standardized-status-1", T::U8, 1, {}, true },
    { "analog-saturated", T::U8, 1, {}, true },
    { "standardized-status-2", T::U8, 1, {}, true },
    { "standardized-status-3", T::U8, 1, {}, true },
    { "analog-fixed", T::U8, 1, {}, true },
};
// The generic reads of any HART instrument. Unit fields take any code of HART's table (the
// pressure list names its own codes first). The loop current, then the dynamic variables PV,
// SV, TV and QV with their units; an instrument sends those it has.
constexpr FieldLayout kDynamicVariables[] = {
    { "current", T::Float, 4 },
    { "pv-unit", T::PressureUnit, 1 },
    { "pv", T::Float, 4 },
    { "sv-unit", T::PressureUnit, 1, {}, true },
    { "sv", T::Float, 4, {}, true },
    { "tv-unit", T::PressureUnit, 1, {}, true },
    { "tv", T::Float, 4, {}, true },
    { "qv-unit", T::PressureUnit, 1, {}, true },
    { "qv", T::Float, 4, {}, true },
};
// Four device variables by code (246-249 name PV, SV, TV and QV).
constexpr FieldLayout kFourVariables[] = {
    { "slot-0", T::U8, 1 },
    { "slot-1", T::U8, 1 },
    { "slot-2", T::U8, 1 },
    { "slot-3", T::U8, 1 },
};
// Per slot: the code asked for, the classification, the unit, the value and its status; then
// the time of the reading (1/32 ms), which the tool does not show.
constexpr FieldLayout kVariablesWithStatus[] = {
    { "extended-status", T::U8, 1 },
    { "slot-0-code", T::U8, 1 },
    { "slot-0-classification", T::U8, 1 },
    { "slot-0-unit", T::PressureUnit, 1 },
    { "slot-0-value", T::Float, 4 },
    { "slot-0-status", T::U8, 1 },
    { "slot-1-code", T::U8, 1 },
    { "slot-1-classification", T::U8, 1 },
    { "slot-1-unit", T::PressureUnit, 1 },
    { "slot-1-value", T::Float, 4 },
    { "slot-1-status", T::U8, 1 },
    { "slot-2-code", T::U8, 1 },
    { "slot-2-classification", T::U8, 1 },
    { "slot-2-unit", T::PressureUnit, 1 },
    { "slot-2-value", T::Float, 4 },
    { "slot-2-status", T::U8, 1 },
    { "slot-3-code", T::U8, 1 },
    { "slot-3-classification", T::U8, 1 },
    { "slot-3-unit", T::PressureUnit, 1 },
    { "slot-3-value", T::Float, 4 },
    { "slot-3-status", T::U8, 1 },
    { "", T::Fixed, 4 },
};
// Unlike command 9's reply, there is no status or classification here, only six bytes per slot, 24
// in all.
constexpr FieldLayout kVariables[] = {
    { "slot-0-code", T::U8, 1 },
    { "slot-0-unit", T::PressureUnit, 1 },
    { "slot-0-value", T::Float, 4 },
    { "slot-1-code", T::U8, 1 },
    { "slot-1-unit", T::PressureUnit, 1 },
    { "slot-1-value", T::Float, 4 },
    { "slot-2-code", T::U8, 1 },
    { "slot-2-unit", T::PressureUnit, 1 },
    { "slot-2-value", T::Float, 4 },
    { "slot-3-code", T::U8, 1 },
    { "slot-3-unit", T::PressureUnit, 1 },
    { "slot-3-value", T::Float, 4 },
};
// The device variables that are PV, SV, TV and QV (250: none).
constexpr FieldLayout kAssignments[] = {
    { "pv-variable", T::U8, 1 },
    { "sv-variable", T::U8, 1, {}, true },
    { "tv-variable", T::U8, 1, {}, true },
    { "qv-variable", T::U8, 1, {}, true },
};
constexpr FieldLayout kVariableCode[] = { { "variable", T::U8, 1 } };
// The acquisition period (1/32 ms) is not shown.
constexpr FieldLayout kVariableInformation[] = {
    { "variable", T::U8, 1 },
    { "transducer-serial", T::U24, 3 },
    { "unit", T::PressureUnit, 1 },
    { "upper-limit", T::Float, 4 },
    { "lower-limit", T::Float, 4 },
    { "damping", T::Float, 4 },
    { "min-span", T::Float, 4 },
    { "classification", T::U8, 1 },
    { "family", T::U8, 1 },
    { "", T::Fixed, 4 },
    { "properties", T::U8, 1 },
};
constexpr FieldLayout kManufacturerCode[] = {
    { "", T::Fixed, 1, kManufacturerCodeSelector },
    { "manufacturer-code", T::U16, 2 },
};
constexpr FieldLayout kManufacturerCodeReply[] = { { "selector", T::U8, 1 }, { "manufacturer-code", T::U16, 2 } };

// Commands 36, 37 and 43 use this layout both ways, so their request has no data and their reply
// is only the code and status.
constexpr std::span<const FieldLayout> kEmpty {};

// The numbers run in ascending order and each appears once, so a lookup by number finds at most
// one entry. The write flag separates commands that change the instrument from reads.
constexpr CommandLayout kCatalogue[] = {
    { 0, "Read Unique Identifier", false, kEmpty, kIdentity },
    { 1, "Read Primary Variable", false, kEmpty, kPv },
    { 2, "Read Loop Current and Percent of Range", false, kEmpty, kCurrentPercent },
    { 3, "Read Dynamic Variables and Loop Current", false, kEmpty, kDynamicVariables },
    { 6, "Write Polling Address", true, kPollingAddress, kPollingAddressReply },
    { 7, "Read Loop Configuration", false, kEmpty, kPollingAddressReply },
    { 9, "Read Device Variables with Status", false, kFourVariables, kVariablesWithStatus },
    { 12, "Read Message", false, kEmpty, kMessage },
    { 13, "Read Tag, Descriptor, Date", false, kEmpty, kTagRecord },
    { 14, "Read Primary Variable Transducer Information", false, kEmpty, kSensorLimits },
    { 15, "Read Device Information", false, kEmpty, kDeviceInformation },
    { 16, "Read Final Assembly Number", false, kEmpty, kAssembly },
    { 17, "Write Message", true, kMessage, kMessage },
    { 18, "Write Tag, Descriptor, Date", true, kTagRecord, kTagRecord },
    { 19, "Write Final Assembly Number", true, kAssembly, kAssembly },
    { 20, "Read Long Tag", false, kEmpty, kLongTag },
    { 22, "Write Long Tag", true, kLongTag, kLongTag },
    { 33, "Read Device Variables", false, kFourVariables, kVariables },
    { 34, "Write Primary Variable Damping Value", true, kDamping, kDamping },
    { 35, "Write Primary Variable Range Values", true, kRange, kRange },
    { 36, "Set Primary Variable Upper Range Value", true, kEmpty, kEmpty },
    { 37, "Set Primary Variable Lower Range Value", true, kEmpty, kEmpty },
    { 40, "Enter/Exit Fixed Current Mode", true, kCurrent, kCurrent },
    { 43, "Set Primary Variable Zero", true, kEmpty, kEmpty },
    { 44, "Write Primary Variable Units", true, kUnit, kUnit },
    { 45, "Trim Loop Current Zero", true, kCurrent, kCurrent },
    { 46, "Trim Loop Current Gain", true, kCurrent, kCurrent },
    { 47, "Write Primary Variable Transfer Function", true, kTransferFunction, kTransferFunction },
    { 48, "Read Additional Device Status", false, kEmpty, kAdditionalStatus },
    { 50, "Read Dynamic Variable Assignments", false, kEmpty, kAssignments },
    { 54, "Read Device Variable Information", false, kVariableCode, kVariableInformation },
    { 103, "Write Burst Period", true, kBurstPeriod, kBurstPeriod },
    { 104, "Write Burst Trigger", true, kBurstTrigger, kBurstTrigger },
    { 105, "Read Burst Mode Configuration", false, kBurstMessage, kBurstSettings },
    { 107, "Write Burst Device Variables", true, kBurstSlots, kBurstSlots },
    { 108, "Write Burst Mode Command Number", true, kBurstCommand, kBurstCommand },
    { 109, "Burst Mode Control", true, kBurstMode, kBurstMode },
    { 128, "Read Sensor Trim Points", false, kEmpty, kTrimPoints },
    { 130, "Upper Sensor Trim", true, kTrim, kTrim },
    { 131, "Lower Sensor Trim", true, kTrim, kTrim },
    { 134, "Write Display Mode", true, kDisplayWrite, kDisplayWrite },
    { 135, "Write Alarm Direction", true, kAlarmDirectionWrite, kAlarmDirectionWrite },
    { 165, "Read Display Mode", false, kEmpty, kDisplay },
    { 172, "Read Software Version", false, kVersionRequest, kVersion },
    { 192, "Write Protection Mode", true, kProtectWrite, kProtectWrite },
    { 193, "Write Long Address", true, kLongAddress, kLongAddress },
    { 213, "Read Converter Values", false, kConverterRequest, kConverters },
    { 214, "Read OUT Range", false, kEmpty, kOut },
    { 215, "Write OUT Range", true, kOutRange, kOutRange },
    { 218, "Read Low Cutoff", false, kEmpty, kCutoff },
    { 219, "Write Low Cutoff", true, kCutoff, kCutoff },
    { 221, "Read Alarm Currents", false, kEmpty, kAlarmCurrents },
    { 222, "Write Alarm Currents", true, kCurrentPair, kCurrentPair },
    { 223, "Read Saturation Currents", false, kEmpty, kSaturation },
    { 224, "Write Saturation Currents", true, kCurrentPair, kCurrentPair },
    { 227, "Write Manufacturer Identification", true, kManufacturerCode, kManufacturerCodeReply },
};

} // namespace

// The command number is passed along because the meaning of a HART response code may depend on the
// command that returned it.
std::string_view CommandLayout::Words(std::uint8_t responseCode) const
{
    return ResponseCodeMessage(responseCode, number);
}

std::optional<CommandReply> ReadReply(
    const CommandLayout& command, std::span<const std::uint8_t> payload, DateOrder dates)
{
    // A payload shorter than the response code plus the device status gives no reply at all.
    // Exactly two bytes gives a reply with empty data.
    if (payload.size() < 2)
        return std::nullopt;
    CommandReply reply;
    reply.responseCode = payload[0];
    reply.deviceStatus = payload[1];
    const auto data = ReplyData(payload);
    reply.fields = DecodeFields(command.reply, data, dates);
    // A short reply is still decoded as far as it goes, and complete tells the caller whether the
    // data reached the layout's byte count. For example, command 1 with a 7-byte payload has 5
    // data bytes, which covers kPv's 5.
    reply.complete = data.size() >= LayoutBytes(command.reply);
    return reply;
}

std::span<const std::uint8_t> ReplyData(std::span<const std::uint8_t> payload)
{
    // The min keeps a one-byte or empty payload from going out of range; it yields an empty span
    // instead.
    return payload.subspan(std::min<std::size_t>(2, payload.size()));
}

// The span views the static table, so it stays valid for the life of the program.
std::span<const CommandLayout> Commands()
{
    return kCatalogue;
}

// The search is linear, and any number not in the table, such as 8 or -1, returns nullptr. The
// pointer refers into the static table.
const CommandLayout* FindCommandLayout(int number)
{
    const auto* found = std::find_if(
        std::begin(kCatalogue), std::end(kCatalogue), [&](const CommandLayout& c) { return c.number == number; });
    return found != std::end(kCatalogue) ? found : nullptr;
}

} // namespace lw
