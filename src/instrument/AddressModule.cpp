#include "AddressModule.h"

#include "CommandContext.h"
#include "Link.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {

// 0..63 whatever the revision; an instrument that takes less answers with a response code.
constexpr IntField kPollingAddress { "Please enter polling address!", "Invalid polling address!", 0,
    AddressModule::kMaxPollingAddress, "Enter Addr: H5:0~15; H7:0~63." };

// Command 0 reply indexes of the three address fields.
constexpr int kManufacturerCodeIndex = 19; // data bytes 17-18
constexpr int kDeviceTypeIndex = 3; // data bytes 1-2
constexpr int kDeviceIdIndex = 11; // data bytes 9-11

} // namespace

AddressModule::AddressModule(CommandContext& ctx)
    : Module(ctx)
{
}

void AddressModule::Connect()
{
    connect(ui_.BTN_SetAddr, &QPushButton::clicked, this, &AddressModule::BTN_SetAddrClick);
    connect(ui_.EDT_ShortAddr, &QLineEdit::textChanged, this, &AddressModule::EDT_ShortAddrChange);
    connect(ui_.BTN_Read_HARTAddr, &QPushButton::clicked, this, &AddressModule::BTN_Read_HARTAddrClick);
    connect(ui_.BTN_Set_HARTAddr, &QPushButton::clicked, this, &AddressModule::BTN_Set_HARTAddrClick);
    ConnectWriteRows({
        { ui_.EDT_MfrName2, ui_.BTN_Set_HARTAddr },
        { ui_.EDT_DeviceType2, ui_.BTN_Set_HARTAddr },
        { ui_.EDT_SerialNum2, ui_.BTN_Set_HARTAddr },
    });
}

void AddressModule::BTN_SetAddrClick()
{
    const auto address = ctx_.ReadInt(ui_.EDT_ShortAddr, kPollingAddress);
    if (!address)
        return;
    ctx_.DisableModules();
    ctx_.State().PollingAddress = *address;
    if (!ctx_.Run(6, { { "address", static_cast<std::uint32_t>(*address) } }))
        return;
    ctx_.ReportOutcome(6, "Set polling address ok!");
    ctx_.EnableModules();
}

void AddressModule::EDT_ShortAddrChange()
{
    const QString text = ui_.EDT_ShortAddr->text();
    if (TrimBlanks(text).isEmpty())
        return;
    const auto address = ParseDecimal(text);
    ui_.BTN_SetAddr->setEnabled(address && *address != ctx_.State().PollingAddress);
}

void AddressModule::BTN_Read_HARTAddrClick()
{
    if (!ctx_.Run(0))
        return;
    auto byte = [this](int index) { return link_.ReplyInt(index, 1); };
    // Each field only from bytes the reply carries (an older revision has no manufacturer
    // code); a reply without any data says why in words.
    if (!ctx_.ReplyCarries(kDeviceTypeIndex))
        ctx_.ReportReadOutcome(0, {}, false);
    if (ctx_.ReplyCarries(kManufacturerCodeIndex, 2))
        ctx_.Print(ui_.EDT_MfrName2, "%02x%02x", byte(kManufacturerCodeIndex), byte(kManufacturerCodeIndex + 1));
    if (ctx_.ReplyCarries(kDeviceTypeIndex, 2))
        ctx_.Print(ui_.EDT_DeviceType2, "%02x%02x", byte(kDeviceTypeIndex), byte(kDeviceTypeIndex + 1));
    if (ctx_.ReplyCarries(kDeviceIdIndex, 3))
        ctx_.Print(ui_.EDT_SerialNum2, "%02x%02x%02x", byte(kDeviceIdIndex), byte(kDeviceIdIndex + 1),
            byte(kDeviceIdIndex + 2));
    // Filling the edits has enabled "Write"; what was just read needs no writing.
    ui_.BTN_Set_HARTAddr->setEnabled(false);
}

void AddressModule::BTN_Set_HARTAddrClick()
{
    // All three fields are checked before anything changes or goes out, so a bad device type
    // never leaves the instrument with only its manufacturer identification changed.
    const auto manufacturer = ctx_.ReadHex(ui_.EDT_MfrName2, 4, "Invalid manufactor id!");
    if (!manufacturer)
        return;
    const auto deviceType = ctx_.ReadHex(ui_.EDT_DeviceType2, 4, "Invalid device type!");
    if (!deviceType)
        return;
    const auto deviceId = ctx_.ReadHex(ui_.EDT_SerialNum2, 6, "Invalid device id!");
    if (!deviceId)
        return;

    ctx_.DisableModules();
    ctx_.Steps().StopAutoRead();
    if (!ctx_.RunWith(227, 3, Line::Prepare, "06%04lx", *manufacturer))
        return;
    // The long address is written even when the instrument refused the manufacturer id.
    ctx_.ReportOutcome(227, "Set manufactor id ok!");
    if (!ctx_.RunWith(193, 12, Line::AsIs, "%s%04lx00%06lx", kLongAddressKey, *deviceType, *deviceId))
        return;
    ctx_.ReportOutcome(193, "Set long address ok!");
    ui_.BTN_Set_HARTAddr->setEnabled(false);
    ctx_.EnableModules();
}

} // namespace lw
