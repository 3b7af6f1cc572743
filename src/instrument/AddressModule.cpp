#include "AddressModule.h"

#include "CommandContext.h"
#include "HexText.h"
#include "Link.h"
#include "MonitorModule.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {

// Command 0 reply indexes of the three address fields.
constexpr int kManufacturerCodeIndex = 19; // data bytes 17-18
constexpr int kDeviceTypeIndex = 3; // data bytes 1-2
constexpr int kDeviceIdIndex = 11; // data bytes 9-11

} // namespace

AddressModule::AddressModule(CommandContext& ctx, MonitorModule& monitor)
    : ctx_(ctx)
    , monitor_(monitor)
{
}

void AddressModule::BTN_SetAddrClick()
{
    Ui::THart6Com& ui = ctx_.Form();
    const QString text = ui.EDT_ShortAddr->text();
    if (TrimBlanks(text).isEmpty()) {
        ctx_.Log("Please enter polling address!");
        return;
    }
    const auto address = ParseDecimal(text);
    if (!address) {
        ctx_.Log("Invalid polling address!");
        return;
    }
    // 0..63 whatever the revision; an instrument that takes less answers with a response code.
    if (*address < 0 || *address > kMaxPollingAddress) {
        ctx_.Log("Enter Addr: H5:0~15; H7:0~63.");
        return;
    }

    ctx_.DisableModules();
    ctx_.State().PollingAddress = *address;
    ctx_.GetLink().FormatData(1, "%02x", *address);
    if (!ctx_.RunFromSlot(6, 1, 1))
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

void AddressModule::EDT_MfrName2Change()
{
    ctx_.Form().BTN_Set_HARTAddr->setEnabled(true);
}
void AddressModule::EDT_DeviceType2Change()
{
    ctx_.Form().BTN_Set_HARTAddr->setEnabled(true);
}
void AddressModule::EDT_SerialNum2Change()
{
    ctx_.Form().BTN_Set_HARTAddr->setEnabled(true);
}

void AddressModule::BTN_Set_HARTAddrClick()
{
    Ui::THart6Com& ui = ctx_.Form();
    Link& link = ctx_.GetLink();

    // All three fields are checked before anything changes or goes out, so a bad device type
    // never leaves the instrument with only its manufacturer identification changed.
    auto hexField = [](const QLineEdit* edit, int digits) { return ScanHexNumber(edit->text().toStdString(), digits); };
    const auto manufacturer = hexField(ui.EDT_MfrName2, 4);
    const auto deviceType = hexField(ui.EDT_DeviceType2, 4);
    const auto deviceId = hexField(ui.EDT_SerialNum2, 6);
    const char* refusal = !manufacturer ? "Invalid manufactor id!"
        : !deviceType                   ? "Invalid device type!"
        : !deviceId                     ? "Invalid device id!"
                                        : nullptr;
    if (refusal != nullptr) {
        ctx_.Log(refusal);
        return;
    }

    ctx_.DisableModules();
    monitor_.StopAutoRead();
    link.PrepareLine();
    link.FormatData(1, "06%04lx", *manufacturer);
    if (!ctx_.RunFromSlot(227, 3, 1, false))
        return;
    // The long address is written even when the instrument refused the manufacturer id.
    ctx_.ReportOutcome(227, "Set manufactor id ok!");

    link.FormatData(1, "%s%04lx00%06lx", kLongAddressKey, *deviceType, *deviceId);
    if (!ctx_.RunFromSlot(193, 12, 1, false))
        return;
    ctx_.ReportOutcome(193, "Set long address ok!");
    ui.BTN_Set_HARTAddr->setEnabled(false);
    ctx_.EnableModules();
}

} // namespace lw
