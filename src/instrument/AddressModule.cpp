#include "AddressModule.h"

#include "CommandContext.h"
#include "Format.h"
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

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A whole decimal integer (surrounding blanks allowed), as the polling address takes it.
std::optional<int> ReadInt(const QString& text)
{
    bool ok = false;
    const int value = TrimBlanks(text).toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

AddressModule::AddressModule(CommandContext& ctx, MonitorModule& monitor)
    : ctx_(ctx)
    , monitor_(monitor)
{
}

std::optional<unsigned long> AddressModule::ReadHex(const QString& text, int maxDigits)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].unicode() <= 0x20)
        ++pos;
    unsigned long value = 0;
    int digits = 0;
    for (; pos < text.size() && digits < maxDigits; ++pos, ++digits) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

void AddressModule::BTN_SetAddrClick()
{
    Ui::THart6Com& ui = ctx_.Form();
    const QString text = ui.EDT_ShortAddr->text();
    if (TrimBlanks(text).isEmpty()) {
        ctx_.Log("Please enter polling address!");
        return;
    }
    const auto address = ReadInt(text);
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
    const auto address = ReadInt(text);
    ui.BTN_SetAddr->setEnabled(address && *address != ctx_.State().PollingAddress);
}

void AddressModule::BTN_Read_HARTAddrClick()
{
    if (!ctx_.Run(0))
        return;
    const Link& link = ctx_.GetLink();
    auto byte = [&link](int index) { return link.ReplyInt(index, 1); };
    Ui::THart6Com& ui = ctx_.Form();
    ui.EDT_MfrName2->setText(
        QString::fromStdString(Format("%02x%02x", byte(kManufacturerCodeIndex), byte(kManufacturerCodeIndex + 1))));
    ui.EDT_DeviceType2->setText(
        QString::fromStdString(Format("%02x%02x", byte(kDeviceTypeIndex), byte(kDeviceTypeIndex + 1))));
    ui.EDT_SerialNum2->setText(QString::fromStdString(
        Format("%02x%02x%02x", byte(kDeviceIdIndex), byte(kDeviceIdIndex + 1), byte(kDeviceIdIndex + 2))));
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
    ctx_.DisableModules();
    monitor_.StopAutoRead();

    // All three fields are checked before anything goes out, so a bad device type never
    // leaves the instrument with only its manufacturer identification changed.
    const auto manufacturer = ReadHex(ui.EDT_MfrName2->text(), 4);
    const auto deviceType = ReadHex(ui.EDT_DeviceType2->text(), 4);
    const auto deviceId = ReadHex(ui.EDT_SerialNum2->text(), 6);
    const char* refusal = !manufacturer ? "Invalid manufactor id!"
        : !deviceType                   ? "Invalid device type!"
        : !deviceId                     ? "Invalid device id!"
                                        : nullptr;
    if (refusal != nullptr) {
        ctx_.Log(refusal);
        ctx_.EnableModules();
        return;
    }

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
