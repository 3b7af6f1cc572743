#include "DiscoveryModule.h"

#include "CommandContext.h"
#include "CommandRun.h"
#include "DeviceNames.h"
#include "InstrumentIdentity.h"
#include "InstrumentSession.h"
#include "LinkSettingLimits.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <array>

namespace lw {

namespace {

constexpr std::uint32_t kHartRevisionForWideWindow = 7;

} // namespace

DiscoveryModule::DiscoveryModule(CommandContext& ctx)
    : Module(ctx)
{
    ctx_.Steps().ReadRangeInfo = [this](ResponseCode responseCode) { return ReadRangeInfo(responseCode); };
}

void DiscoveryModule::Connect()
{
    connect(ui_.BTN_SearchAddr, &QPushButton::clicked, this, &DiscoveryModule::BTN_SearchAddrClick);
    connect(ui_.BTN_Connect, &QPushButton::clicked, this, &DiscoveryModule::BTN_ConnectClick);
}

std::string_view DiscoveryModule::ManufacturerName(std::uint8_t manufacturer)
{
    return lw::ManufacturerName(manufacturer);
}

std::string_view DiscoveryModule::DeviceTypeName(std::uint8_t manufacturer, std::uint8_t deviceType)
{
    return lw::DeviceTypeName(manufacturer, deviceType);
}

void DiscoveryModule::BTN_SearchAddrClick()
{
    if (!Prepare(true))
        return;
    session_.PrepareLine();
    for (int address = 0; address < kSearchAddresses; ++address) {
        if (Probe(address, Line::AsIs)) {
            Found(address, true);
            return;
        }
    }
    NotFound(true);
}

void DiscoveryModule::BTN_ConnectClick()
{
    if (!Prepare(false))
        return;
    if (Probe(0, Line::Prepare))
        Found(0, false);
    else
        NotFound(false);
}

bool DiscoveryModule::Prepare(bool search)
{
    ConnectionState& state = ctx_.State();

    state.Connected = false;
    ctx_.Window().NoInstrumentOnLine();
    session_.SetMasterRole(ui_.MasterRadioGrpButtons->checkedId() == 0);

    // A setting out of its range is refused with a log line, before anything is sent.
    const auto inRange = [this](const LinkSettingRange& range, int value) {
        const auto refusal = OutOfRange(range, value);
        if (refusal)
            ctx_.Log(*refusal);
        return !refusal;
    };
    const auto retries = ctx_.ToInt(ui_.RepeatNumEdt->text());
    if (!retries || !inRange(kRetryCountRange, *retries))
        return false;
    session_.SetRetryCount(*retries);
    const auto gapTime = ctx_.ToInt(ui_.GapTimeEdt->text());
    if (!gapTime || !inRange(kGapTimeRange, *gapTime))
        return false;
    session_.SetGapTime(*gapTime);

    ctx_.DisableModules();
    for (QLineEdit* edit : { ui_.EDT_MfrName, ui_.EDT_DeviceType, ui_.EDT_SerialNum, ui_.EDT_SensorUpperLimit,
             ui_.EDT_SensorLowerLimit, ui_.EDT_MinSpan })
        edit->clear();
    if (search)
        ui_.EDT_ShortAddr->clear();
    session_.ClearTrace();
    return true;
}

bool DiscoveryModule::Probe(int address, Line line)
{
    return session_.Probe(address, line == Line::Prepare ? LineStart::Prepare : LineStart::AsIs);
}

void DiscoveryModule::Found(int address, bool search)
{
    // Runs the "Set Addr." rule against the previous polling address.
    if (search)
        ui_.EDT_ShortAddr->setText(QString::number(address));
    const Identity identity = session_.TakeIdentity(address);
    FitWidthToRevision(identity.reply.fields);
    ctx_.Window().ApplyWindowWidth();
    ShowIdentity(identity);
    session_.Address(identity.longAddress);

    if (ReadSensorLimits() != 0 || ReadRangeInfo() != 0) {
        ctx_.HandleCommFailure();
        return;
    }
    ctx_.EnableModules();
}

void DiscoveryModule::NotFound(bool search)
{
    ctx_.Log("Instrument not found!");
    if (!search) {
        ctx_.Log("Maybe polling addr not 0!");
        ctx_.Log("Please search for device by <Search Addr.>!");
    }
    ui_.EDT_ShortAddr->clear();
    if (search)
        ui_.BTN_SetAddr->setEnabled(false);
    ui_.BTN_Connect->setEnabled(true);
    ui_.BTN_SearchAddr->setEnabled(true);
    ui_.BTN_OpenCom->setEnabled(true);
}

void DiscoveryModule::ShowIdentity(const Identity& identity)
{
    const auto& longAddress = identity.longAddress;
    const InstrumentIdentity id = DecodeIdentity(identity.reply.fields);
    if (id.makers) {
        // The tables take the manufacturer byte as received, not as masked into the address; a
        // reply without it names no manufacturer.
        ctx_.Show(ui_.EDT_MfrName, ManufacturerName(id.manufacturerByte));
        ctx_.Show(ui_.EDT_DeviceType, DeviceTypeName(id.manufacturerByte, longAddress[1]));
    } else {
        // Another maker's: its numbers in hex, in the meanings of its revision.
        ctx_.Show(ui_.EDT_MfrName, ManufacturerText(id));
        ctx_.Show(ui_.EDT_DeviceType, DeviceTypeText(id));
    }
    const std::uint32_t deviceId
        = (std::uint32_t { longAddress[2] } << 16) | (std::uint32_t { longAddress[3] } << 8) | longAddress[4];
    ui_.EDT_SerialNum->setText(QString::number(deviceId));
}

DiscoveryModule::UnitRead DiscoveryModule::ReadWithPressureUnit(
    std::uint8_t command, std::string_view lastField, ResponseCode responseCode, CommandReply* reply)
{
    const auto payload = session_.RunRaw(command, {}, LineStart::AsIs);
    if (!payload)
        return UnitRead::Failed;
    if (auto read = ReadReply(*FindCommandLayout(command), *payload)) {
        *reply = std::move(*read);
    } else {
        *reply = CommandReply {};
        reply->responseCode = payload->empty() ? 0 : payload->front();
    }
    const Fields* fields = &reply->fields;
    // A reply judged in words that lacks the unit and its values (an error reply) has nothing
    // to show: its response code says why.
    if (responseCode == ResponseCode::Reported && !fields->Has(lastField))
        return UnitRead::NoUnit;
    // A code that names no unit of HART's table, or none, leaves the edits alone; an
    // instrument that measures no pressure shows its values in its own unit.
    const auto unit = fields->Uint("unit");
    if (!unit || !session_.TakeUnit(*unit)) {
        ctx_.Log("Unit incorrect!");
        return UnitRead::ForeignUnit;
    }
    return UnitRead::Ok;
}

int DiscoveryModule::ReadSensorLimits()
{
    CommandReply limits;
    if (const UnitRead read = ReadWithPressureUnit(14, "min-span", ResponseCode::Unjudged, &limits);
        read != UnitRead::Ok)
        return read == UnitRead::Failed ? -1 : 0;
    ctx_.ShowReplyFloats(limits.fields,
        {
            { ui_.EDT_SensorUpperLimit, "sensor-upper", "%+.3f" },
            { ui_.EDT_SensorLowerLimit, "sensor-lower", "%+.3f" },
            { ui_.EDT_MinSpan, "min-span", "%+.3f" },
        });
    return 0;
}

int DiscoveryModule::ReadRangeInfo(ResponseCode responseCode)
{
    CommandReply range;
    const UnitRead read = ReadWithPressureUnit(15, "lower", responseCode, &range);
    if (read == UnitRead::Failed)
        return -1;
    if (read == UnitRead::Ok) {
        ctx_.ShowReplyFloats(range.fields,
            {
                { ui_.EDT_RangeUpperLimit, "upper", "%+.4e" },
                { ui_.EDT_RangeLowerLimit, "lower", "%+.4e" },
            });
        ctx_.Show(ui_.EDT_RangeUnit, session_.UnitName());
    }
    if (responseCode == ResponseCode::Reported)
        ctx_.ReportReadOutcome(range, 15, {}, read != UnitRead::NoUnit);
    return 0;
}

void DiscoveryModule::FitWidthToRevision(const Fields& identity)
{
    ConnectionState& state = ctx_.State();
    // The wide window shows the groups of the maker's HART 7 models; another maker's HART 7
    // instrument has none of them.
    const bool wide = identity.Uint("universal-revision").value_or(0) >= kHartRevisionForWideWindow
        && DecodeIdentity(identity).makers;
    int width = state.WindowWidth;
    if (wide && width == kNarrowWidth)
        width = kWideWidth;
    else if (!wide && width == kWideWidth)
        width = kNarrowWidth;
    else
        return; // any other width (1105 among them) is the user's choice and stays
    state.WindowWidth = width;
    ctx_.Window().WriteWindowWidth(width);
}

} // namespace lw
