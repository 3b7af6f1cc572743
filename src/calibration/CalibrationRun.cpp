/*
 * Runs a calibration check's instrument steps as numbered commands looked up in the catalogue and
 * sent over the session's link. Each public step goes through the private Run, which turns any
 * refusal, missing reply, error code or short reply into a false or empty result and a reason in
 * `error`. ReadInstrument fills the record's identity and range, and Measure checks each PV
 * reading against that range's unit. The trims and fixed current change the instrument.
 * outputFixed_ and the session's note of the fixed output are set together on a successful fix and
 * cleared together on a successful release. Each successful trim adds one line to adjustments_.
 */
#include "CalibrationRun.h"

#include "Catalogue.h"
#include "CommandRun.h"
#include "DeviceNames.h"
#include "Format.h"
#include "InstrumentSession.h"
#include "UnitTables.h"

#include <algorithm>

namespace lw::cal {
namespace {

constexpr int kIdentity = 0, kReadPv = 1, kReadCurrent = 2, kReadTag = 13, kReadInformation = 15;
constexpr int kReadLongTag = 20, kFixedCurrent = 40, kTrimZero = 45, kTrimGain = 46;
constexpr int kTrimUpper = 130, kTrimLower = 131;

// Looks the code up in the pressure-unit table; a code not in it becomes a label such as "unit
// 250", so the mismatch message in Measure can still name it.
std::string UnitName(unsigned code)
{
    const auto* unit = std::find_if(
        kPressureUnits.begin(), kPressureUnits.end(), [code](const UnitEntry& u) { return u.code == code; });
    return unit != kPressureUnits.end() ? std::string(unit->name) : Format("unit %u", code);
}

// Strips only trailing spaces, as in "PT-101   " to "PT-101"; leading and inner spaces stay.
std::string Blank(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

CalibrationRun::CalibrationRun(InstrumentSession& session, int samples)
    : session_(session)
    , samples_(std::max(1, samples))
{
}

// The failures are checked in order: a request that cannot be built, no reply, a nonzero response
// code, then a short reply. An error reply is reported by its code's words even when it is also
// short. On failure `error` is overwritten, and on success it is left alone.
std::optional<Fields> CalibrationRun::Run(int command, const Fields& request, std::string& error)
{
    const CommandLayout& layout = *FindCommandLayout(command);
    std::string why;
    const auto data = layout.BuildRequest(request, &why);
    if (!data) {
        error = Format("command %d: %s", command, why.c_str());
        return std::nullopt;
    }
    const auto reply = session_.Run(layout, *data);
    if (!reply) {
        // Not sent to this instrument, or sent and not answered.
        error = !session_.LastRefusal().empty()
            ? session_.LastRefusal()
            : Format("no reply to command %d (%s)", command, std::string(layout.name).c_str());
        return std::nullopt;
    }
    if (reply->responseCode != 0) {
        error = Format(
            "%s: %s", std::string(layout.name).c_str(), std::string(layout.Words(reply->responseCode)).c_str());
        return std::nullopt;
    }
    if (!reply->complete) {
        error = Format("%s: the reply is short", std::string(layout.name).c_str());
        return std::nullopt;
    }
    return reply->fields;
}

bool CalibrationRun::ReadInstrument(CalibrationRecord& record, std::string& error)
{
    const auto identity = Run(kIdentity, {}, error);
    if (!identity)
        return false;
    InstrumentIdentity& id = record.identity;
    const auto manufacturer = static_cast<std::uint8_t>(identity->Uint("manufacturer").value_or(0));
    const auto deviceType = static_cast<std::uint8_t>(identity->Uint("device-type").value_or(0));
    id.manufacturer = std::string(ManufacturerName(manufacturer));
    id.deviceType = std::string(DeviceTypeName(manufacturer, deviceType));
    id.deviceId = identity->Uint("device-id").value_or(0);
    id.universalRevision = static_cast<int>(identity->Uint("universal-revision").value_or(0));
    id.deviceRevision = static_cast<int>(identity->Uint("device-revision").value_or(0));
    id.softwareRevision = static_cast<int>(identity->Uint("software-revision").value_or(0));
    id.hardwareRevision = static_cast<int>(identity->Uint("hardware-revision").value_or(0));

    const auto tag = Run(kReadTag, {}, error);
    if (!tag)
        return false;
    id.tag = Blank(tag->Text("tag").value_or(""));
    id.descriptor = Blank(tag->Text("descriptor").value_or(""));
    // Older instruments have no long tag; the certificate goes without it.
    std::string ignored;
    if (const auto longTag = Run(kReadLongTag, {}, ignored))
        id.longTag = Blank(longTag->Text("long-tag").value_or(""));

    const auto info = Run(kReadInformation, {}, error);
    if (!info)
        return false;
    Range& range = record.range;
    range.unitCode = info->Uint("unit").value_or(0);
    range.unit = UnitName(range.unitCode);
    range.upper = info->Float("upper").value_or(0.0f);
    range.lower = info->Float("lower").value_or(0.0f);
    range.damping = info->Float("damping").value_or(0.0f);
    const unsigned transfer = info->Uint("transfer-function").value_or(0);
    // Only 0 (linear) and 1 (square root) are taken; any other code stops the read before the
    // record's transfer function is set.
    if (transfer > 1) {
        error = Format("transfer function %u is neither linear nor square root", transfer);
        return false;
    }
    range.transfer = transfer == 1 ? TransferFunction::SquareRoot : TransferFunction::Linear;
    // A range whose Span() is zero is refused here, so later steps that work in percent of range
    // never meet it.
    if (range.Span() == 0.0) {
        error = "the instrument's range has no span";
        return false;
    }
    return true;
}

std::optional<Measurement> CalibrationRun::Measure(
    const Range& range, double percent, double reference, std::optional<double> meterMa, std::string& error)
{
    std::vector<double> pvs, currents;
    // Each sample reads the PV and then the current. The first failed read or wrong unit drops
    // every earlier sample and returns nothing.
    for (int i = 0; i < samples_; ++i) {
        const auto pv = Run(kReadPv, {}, error);
        if (!pv)
            return std::nullopt;
        // The unit is checked on every sample, not only the first, so a unit change partway
        // through a point is caught.
        if (pv->Uint("unit").value_or(0) != range.unitCode) {
            error = "the PV's unit (" + UnitName(pv->Uint("unit").value_or(0)) + ") is not the range's (" + range.unit
                + ")";
            return std::nullopt;
        }
        const auto current = Run(kReadCurrent, {}, error);
        if (!current)
            return std::nullopt;
        pvs.push_back(pv->Float("pv").value_or(0.0f));
        currents.push_back(current->Float("current").value_or(0.0f));
    }
    Measurement m;
    m.percent = percent;
    m.reference = reference;
    m.pv = AverageOf(pvs);
    m.current = AverageOf(currents);
    m.meterMa = meterMa;
    return m;
}

bool CalibrationRun::TrimSensor(
    const Range& range, bool upper, double reference, std::string& error, const std::string& referenceText)
{
    // The trim request carries the range's unit code with the pressure, so the instrument reads
    // the pressure in that unit.
    const Fields request { { "unit", static_cast<std::uint32_t>(range.unitCode) },
        { "pressure", static_cast<float>(reference) } };
    if (!Run(upper ? kTrimUpper : kTrimLower, request, error))
        return false;
    // A Measurement holding only the reference and its text is built so that ReferenceText formats
    // the log line the same way as a table cell.
    Measurement entered;
    entered.reference = reference;
    entered.referenceText = referenceText;
    adjustments_.push_back(Format(
        "%s sensor trim at %s %s", upper ? "Upper" : "Lower", ReferenceText(entered).c_str(), range.unit.c_str()));
    return true;
}

bool CalibrationRun::FixCurrent(double ma, std::string& error)
{
    if (!Run(kFixedCurrent, { { "current", static_cast<float>(ma) } }, error))
        return false;
    // outputFixed_ is set only after the instrument accepts the command, so ReleaseOutput never
    // sends a release for a fix that failed.
    outputFixed_ = true;
    session_.NoteOutputFixed(static_cast<float>(ma));
    return true;
}

bool CalibrationRun::TrimOutput(bool gain, double meterMa, std::string& error)
{
    // gain selects command 46 (20 mA) and otherwise command 45 (4 mA). A meter reading of 19.987
    // gives the line "D/A trim at 20 mA, meter read 19.9870 mA".
    if (!Run(gain ? kTrimGain : kTrimZero, { { "current", static_cast<float>(meterMa) } }, error))
        return false;
    adjustments_.push_back(Format("D/A trim at %d mA, meter read %.4f mA", gain ? 20 : 4, meterMa));
    return true;
}

bool CalibrationRun::ReleaseOutput(std::string& error)
{
    // A run that never fixed the output sends nothing and reports success.
    if (!outputFixed_)
        return true;
    // Current 0 leaves fixed-current mode.
    if (!Run(kFixedCurrent, { { "current", 0.0f } }, error))
        return false;
    // If the release command fails, outputFixed_ stays true, so a later call tries again.
    outputFixed_ = false;
    session_.NoteOutputReleased();
    return true;
}

} // namespace lw::cal
