#include "DiscoveryModule.h"

#include "CommandContext.h"
#include "CommandRun.h"
#include "DeviceNames.h"
#include "Link.h"
#include "LinkSettingLimits.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <array>

namespace lw {

namespace {

// Command 0 reply indexes (0 response code, 1 device status, n >= 2 data byte n - 2).
constexpr int kManufacturerIndex = 3;
constexpr int kUniversalRevisionIndex = 6;
constexpr int kHartRevisionForWideWindow = 7;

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
    link_.PrepareLine();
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
    state.PrimaryMaster = ui_.MasterRadioGrpButtons->checkedId() == 0;
    link_.SetMasterTimers();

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
    link_.SetRetryCount(*retries);
    const auto gapTime = ctx_.ToInt(ui_.GapTimeEdt->text());
    if (!gapTime || !inRange(kGapTimeRange, *gapTime))
        return false;
    link_.SetGapTime(*gapTime);

    ctx_.DisableModules();
    for (QLineEdit* edit : { ui_.EDT_MfrName, ui_.EDT_DeviceType, ui_.EDT_SerialNum, ui_.EDT_SensorUpperLimit,
             ui_.EDT_SensorLowerLimit, ui_.EDT_MinSpan })
        edit->clear();
    if (search)
        ui_.EDT_ShortAddr->clear();
    link_.ClearFrameTrace();

    link_.SetShortFrames();
    link_.SetPreambles(kProbePreambles);
    link_.BuildRequest(0, 0, {});
    return true;
}

bool DiscoveryModule::Probe(int address, Line line)
{
    return ProbeAddress(
        link_, address, ctx_.State().PrimaryMaster, line == Line::Prepare ? LineStart::Prepare : LineStart::AsIs);
}

void DiscoveryModule::Found(int address, bool search)
{
    ConnectionState& state = ctx_.State();

    // Runs the "Set Addr." rule against the previous polling address.
    if (search)
        ui_.EDT_ShortAddr->setText(QString::number(address));
    state.PollingAddress = address;
    link_.TakeLongAddress();
    link_.SetPreambles(kRequestPreambles);
    FitWidthToRevision();
    ctx_.Window().ApplyWindowWidth();
    ShowIdentity();
    link_.SetLongFrames();
    state.Connected = true;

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

void DiscoveryModule::ShowIdentity()
{
    const auto& longAddress = ctx_.State().LongAddress;
    // The tables take the manufacturer byte as received, not as masked into the address.
    const auto manufacturer = static_cast<std::uint8_t>(link_.ReplyInt(kManufacturerIndex, 1));

    ctx_.Show(ui_.EDT_MfrName, ManufacturerName(manufacturer));
    ctx_.Show(ui_.EDT_DeviceType, DeviceTypeName(manufacturer, longAddress[1]));
    const std::uint32_t deviceId
        = (std::uint32_t { longAddress[2] } << 16) | (std::uint32_t { longAddress[3] } << 8) | longAddress[4];
    ui_.EDT_SerialNum->setText(QString::number(deviceId));
}

DiscoveryModule::UnitRead DiscoveryModule::ReadWithPressureUnit(
    int command, int unitIndex, int fieldBytes, ResponseCode responseCode)
{
    link_.BuildRequest(command, 0, {});
    if (link_.RunTransaction(1) != 0)
        return UnitRead::Failed;
    // A reply judged in words that lacks the unit and its values (an error reply) has nothing
    // to show: its response code says why.
    if (responseCode == ResponseCode::Reported && !ctx_.ReplyCarries(unitIndex, fieldBytes))
        return UnitRead::NoUnit;
    // A unit outside the table leaves the edits alone.
    if (link_.FindPressureUnit(static_cast<int>(link_.ReplyInt(unitIndex, 1))) != 0) {
        ctx_.Log("Unit incorrect!");
        return UnitRead::ForeignUnit;
    }
    return UnitRead::Ok;
}

int DiscoveryModule::ReadSensorLimits()
{
    if (const UnitRead read = ReadWithPressureUnit(14, 5, 13, ResponseCode::Unjudged); read != UnitRead::Ok)
        return read == UnitRead::Failed ? -1 : 0;
    ctx_.ShowReplyFloats({
        { ui_.EDT_SensorUpperLimit, 6, "%+.3f" },
        { ui_.EDT_SensorLowerLimit, 10, "%+.3f" },
        { ui_.EDT_MinSpan, 14, "%+.3f" },
    });
    return 0;
}

int DiscoveryModule::ReadRangeInfo(ResponseCode responseCode)
{
    constexpr int kUnitIndex = 4, kUpperIndex = 5, kLowerIndex = 9;
    const UnitRead read = ReadWithPressureUnit(15, kUnitIndex, 9, responseCode);
    if (read == UnitRead::Failed)
        return -1;
    if (read == UnitRead::Ok) {
        ctx_.ShowReplyFloats({
            { ui_.EDT_RangeUpperLimit, kUpperIndex, "%+.4e" },
            { ui_.EDT_RangeLowerLimit, kLowerIndex, "%+.4e" },
        });
        ctx_.Show(ui_.EDT_RangeUnit, link_.CurrentUnitName());
    }
    if (responseCode == ResponseCode::Reported)
        ctx_.ReportReadOutcome(15, {}, read != UnitRead::NoUnit);
    return 0;
}

void DiscoveryModule::FitWidthToRevision()
{
    ConnectionState& state = ctx_.State();
    const bool wide = static_cast<int>(link_.ReplyInt(kUniversalRevisionIndex, 1)) >= kHartRevisionForWideWindow;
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
