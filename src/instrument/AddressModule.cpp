#include "AddressModule.h"

#include "CommandContext.h"
#include "EntryFields.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {

// 0..63 whatever the revision; an instrument that takes less answers with a response code.
const IntField kPollingAddress = EntryField<int>("polling-address", "address");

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
    const auto reply = ctx_.Run(6, { { "address", static_cast<std::uint32_t>(*address) } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 6, "Set polling address ok!");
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
    const auto reply = ctx_.Run(0);
    if (!reply)
        return;
    const Fields& identity = reply->fields;
    // Each field only when the reply carries it (an older revision has no manufacturer code);
    // a reply without any data says why in words.
    const auto manufacturer = identity.Uint("manufacturer");
    const auto deviceType = identity.Uint("device-type");
    if (!manufacturer)
        ctx_.ReportReadOutcome(*reply, 0, {}, false);
    if (const auto code = identity.Uint("manufacturer-code"))
        ctx_.Print(ui_.EDT_MfrName2, "%04x", *code);
    // The expanded device type: the manufacturer byte, then the device type byte.
    if (manufacturer && deviceType)
        ctx_.Print(ui_.EDT_DeviceType2, "%02x%02x", *manufacturer, *deviceType);
    if (const auto deviceId = identity.Uint("device-id"))
        ctx_.Print(ui_.EDT_SerialNum2, "%06x", *deviceId);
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
    const auto idReply = ctx_.Run(227, { { "manufacturer-code", static_cast<std::uint32_t>(*manufacturer) } });
    if (!idReply)
        return;
    // The long address is written even when the instrument refused the manufacturer id.
    ctx_.ReportOutcome(*idReply, 227, "Set manufactor id ok!");
    const Fields longAddress {
        { "device-type", static_cast<std::uint32_t>(*deviceType) },
        { "device-id", static_cast<std::uint32_t>(*deviceId) },
    };
    const auto addressReply = ctx_.Run(193, longAddress, Line::AsIs);
    if (!addressReply)
        return;
    ctx_.ReportOutcome(*addressReply, 193, "Set long address ok!");
    ui_.BTN_Set_HARTAddr->setEnabled(false);
    ctx_.EnableModules();
}

} // namespace lw
