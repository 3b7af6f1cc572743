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
    : ctx_(ctx)
{
}

void AddressModule::Connect()
{
    Ui::THart6Com& ui = ctx_.Form();
    connect(ui.BTN_SetAddr, &QPushButton::clicked, this, &AddressModule::BTN_SetAddrClick);
    connect(ui.EDT_ShortAddr, &QLineEdit::textChanged, this, &AddressModule::EDT_ShortAddrChange);
    connect(ui.BTN_Read_HARTAddr, &QPushButton::clicked, this, &AddressModule::BTN_Read_HARTAddrClick);
    connect(ui.BTN_Set_HARTAddr, &QPushButton::clicked, this, &AddressModule::BTN_Set_HARTAddrClick);
    ConnectWriteRows({
        { ui.EDT_MfrName2, ui.BTN_Set_HARTAddr },
        { ui.EDT_DeviceType2, ui.BTN_Set_HARTAddr },
        { ui.EDT_SerialNum2, ui.BTN_Set_HARTAddr },
    });
}

void AddressModule::BTN_SetAddrClick()
{
    const auto address = ctx_.ReadInt(ctx_.Form().EDT_ShortAddr, kPollingAddress);
    if (!address)
        return;
    ctx_.DisableModules();
    ctx_.State().PollingAddress = *address;
    if (!ctx_.RunWith(6, 1, Line::Prepare, "%02x", *address))
        return;
    ctx_.ReportOutcome(6, "Set polling address ok!");
    ctx_.EnableModules();
}

void AddressModule::EDT_ShortAddrChange()
{
    Ui::THart6Com& ui = ctx_.Form();
    const QString text = ui.EDT_ShortAddr->text();
    if (TrimBlanks(text).isEmpty())
        return;
    const auto address = ParseDecimal(text);
    ui.BTN_SetAddr->setEnabled(address && *address != ctx_.State().PollingAddress);
}

void AddressModule::BTN_Read_HARTAddrClick()
{
    if (!ctx_.Run(0))
        return;
    const Link& link = ctx_.GetLink();
    auto byte = [&link](int index) { return link.ReplyInt(index, 1); };
    Ui::THart6Com& ui = ctx_.Form();
    ctx_.Print(ui.EDT_MfrName2, "%02x%02x", byte(kManufacturerCodeIndex), byte(kManufacturerCodeIndex + 1));
    ctx_.Print(ui.EDT_DeviceType2, "%02x%02x", byte(kDeviceTypeIndex), byte(kDeviceTypeIndex + 1));
    ctx_.Print(
        ui.EDT_SerialNum2, "%02x%02x%02x", byte(kDeviceIdIndex), byte(kDeviceIdIndex + 1), byte(kDeviceIdIndex + 2));
    // Filling the edits has enabled "Write"; what was just read needs no writing.
    ui.BTN_Set_HARTAddr->setEnabled(false);
}

void AddressModule::BTN_Set_HARTAddrClick()
{
    Ui::THart6Com& ui = ctx_.Form();
    // All three fields are checked before anything changes or goes out, so a bad device type
    // never leaves the instrument with only its manufacturer identification changed.
    const auto manufacturer = ctx_.ReadHex(ui.EDT_MfrName2, 4, "Invalid manufactor id!");
    if (!manufacturer)
        return;
    const auto deviceType = ctx_.ReadHex(ui.EDT_DeviceType2, 4, "Invalid device type!");
    if (!deviceType)
        return;
    const auto deviceId = ctx_.ReadHex(ui.EDT_SerialNum2, 6, "Invalid device id!");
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
    ui.BTN_Set_HARTAddr->setEnabled(false);
    ctx_.EnableModules();
}

} // namespace lw
