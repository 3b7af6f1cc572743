/*
 * Handles write protection, alarm direction, display mode and the software version. Each code row
 * is a CodeList that ties a combo box's rows to byte codes, to the reply and request field name,
 * and to the row's write button. Reads map a reply code to a row with RowOf, and writes map the
 * chosen row back to its code. Protection and display share ShowCode, while the alarm read selects
 * its row before the outcome is reported. The version read runs without echo, keeps at most six
 * Latin-1 characters and classifies them with VersionName.
 */
#include "SpecialParameterModule.h"

#include "DeviceValues.h"
#include "ui_THart6Com.h"

#include <algorithm>
#include <array>

namespace lw {

namespace {

// Row i of a list stands for element i of its array, so each combo box's items must follow these
// orders.
constexpr std::array<std::uint8_t, 2> kProtectCodes { 0x00, 0x01 }; // not protected, protected
constexpr std::array<std::uint8_t, 3> kAlarmCodes { 0x00, 0x01, 0xEF }; // high, low, keep
constexpr std::array<std::uint8_t, 4> kDisplayCodes { 0x00, 0x01, 0x02, 0x03 }; // PV, percent, current, OUT

// 'R', two major digits, one separator and two minor digits, as VersionName reads them.
constexpr std::size_t kVersionChars = 6;

} // namespace

SpecialParameterModule::SpecialParameterModule(CommandContext& ctx)
    : Module(ctx)
    , protect_ { ui_.COMBO_Protect, kProtectCodes, ui_.BTN_SetProtect, "write-protect" }
    , alarm_ { ui_.COMBO_Alarm, kAlarmCodes, ui_.BTN_SetAlarm, "alarm-direction" }
    , display_ { ui_.COMBO_Display, kDisplayCodes, ui_.BTN_SetDisplay, "display" }
{
}

void SpecialParameterModule::Connect()
{
    using M = SpecialParameterModule;
    connect(ui_.BTN_ReadProtect, &QPushButton::clicked, this, &M::BTN_ReadProtectClick);
    connect(ui_.BTN_SetProtect, &QPushButton::clicked, this, &M::BTN_SetProtectClick);
    connect(ui_.BTN_ReadAlarm, &QPushButton::clicked, this, &M::BTN_ReadAlarmClick);
    connect(ui_.BTN_SetAlarm, &QPushButton::clicked, this, &M::BTN_SetAlarmClick);
    connect(ui_.BTN_ReadDisplay, &QPushButton::clicked, this, &M::BTN_ReadDisplayClick);
    connect(ui_.BTN_SetDisplay, &QPushButton::clicked, this, &M::BTN_SetDisplayClick);
    connect(ui_.BTN_ReadSoftVer, &QPushButton::clicked, this, &M::BTN_ReadSoftVerClick);
    ConnectWriteRows({
        { ui_.COMBO_Protect, ui_.BTN_SetProtect },
        { ui_.COMBO_Alarm, ui_.BTN_SetAlarm },
        { ui_.COMBO_Display, ui_.BTN_SetDisplay },
    });
}

// Linear search; e.g. alarm code 0xEF gives row 2, while a code absent from the array, such as
// 0x02, gives -1.
int SpecialParameterModule::RowOf(const CodeList& row, std::uint32_t code)
{
    for (std::size_t i = 0; i < row.codes.size(); ++i)
        if (row.codes[i] == code)
            return static_cast<int>(i);
    return -1;
}

void SpecialParameterModule::ShowCode(
    const CodeList& row, const CommandReply& reply, const char* invalid, std::uint8_t command, const char* successText)
{
    const auto code = reply.fields.Uint(row.field);
    const int selected = code ? RowOf(row, *code) : -1;
    // A reply without the field counts as a short read and is reported as such.
    if (!code) {
        ctx_.ReportReadOutcome(reply, command, successText, false);
    } else if (selected < 0) {
        // An unknown code logs only its invalid line; a refusal code in the same reply is not
        // reported.
        ctx_.Log(invalid);
        row.list->setCurrentIndex(-1);
    } else if (ctx_.ReportOutcome(reply, command, successText) == 0) {
        row.list->setCurrentIndex(selected);
    }
    row.write->setEnabled(false);
}

void SpecialParameterModule::WriteCode(
    const CodeList& row, std::uint8_t command, const char* successText, AfterRefusal refusal)
{
    // SelectedRow gives nothing when the typed text no longer matches the chosen item, so edited
    // combo text never sends a code.
    const auto index = SelectedRow(*row.list);
    if (!index || *index >= static_cast<int>(row.codes.size())) {
        ctx_.Log("Please select first!");
        // Only the protection row asks for this; alarm and display leave the modules as they are.
        if (refusal == AfterRefusal::EnableModules)
            ctx_.EnableModules();
        return;
    }
    const auto reply
        = ctx_.Run(command, { { row.field, std::uint32_t { row.codes[static_cast<std::size_t>(*index)] } } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, command, successText);
    // Disabled after any reply, accepted or refused.
    row.write->setEnabled(false);
}

void SpecialParameterModule::BTN_ReadProtectClick()
{
    const auto reply = ctx_.Run(15);
    if (!reply)
        return;
    ShowCode(protect_, *reply, "Invalid protect code!", 15, "Read protect code ok!");
}

void SpecialParameterModule::BTN_SetProtectClick()
{
    // A failed write leaves the modules locked as the common failure path left them: the port
    // is closed, so no Read or Write could reach the instrument.
    WriteCode(protect_, 192, "Set protect code ok!", AfterRefusal::EnableModules);
}

void SpecialParameterModule::BTN_ReadAlarmClick()
{
    const auto reply = ctx_.Run(15);
    if (!reply)
        return;
    // Unlike ShowCode, an unknown code here returns before the write button is disabled.
    const auto code = reply->fields.Uint(alarm_.field);
    if (!code) {
        ctx_.ReportReadOutcome(*reply, 15, "Read alarm code ok!", false);
        alarm_.write->setEnabled(false);
        return;
    }
    const int index = RowOf(alarm_, *code);
    if (index < 0) {
        alarm_.list->setCurrentIndex(-1);
        ctx_.Log("Invalid alarm code!");
        return;
    }
    // The direction is shown even when the instrument reports a problem with the read.
    alarm_.list->setCurrentIndex(index);
    ctx_.ReportOutcome(*reply, 15, "Read alarm code ok!");
    alarm_.write->setEnabled(false);
}

void SpecialParameterModule::BTN_SetAlarmClick()
{
    WriteCode(alarm_, 135, "Set alarm code ok!", AfterRefusal::Stop);
}

void SpecialParameterModule::BTN_ReadDisplayClick()
{
    const auto reply = ctx_.Run(165);
    if (!reply)
        return;
    ShowCode(display_, *reply, "Invalid display code!", 165, "Read display code ok!");
}

void SpecialParameterModule::BTN_SetDisplayClick()
{
    WriteCode(display_, 134, "Set display code ok!", AfterRefusal::Stop);
}

void SpecialParameterModule::BTN_ReadSoftVerClick()
{
    // The access key stays out of the log: this read runs without the request echo.
    const auto reply = ctx_.Run(172, {}, Line::Prepare, Echo::Suppressed);
    if (!reply)
        return;
    const auto version = reply->fields.Text("version");
    if (!version) {
        ctx_.ReportReadOutcome(*reply, 172, "Read softver ok!", false);
        return;
    }
    // The characters up to a zero byte, if one ends the version early; zeros after them.
    const QString text = QString::fromStdString(*version);
    // Each character becomes one byte; copy_n takes at most six, and the rest stay zero, e.g.
    // "R12" gives 'R','1','2',0,0,0.
    const QByteArray latin1 = text.toLatin1();
    std::array<std::uint8_t, kVersionChars> chars {};
    std::copy_n(
        latin1.begin(), std::min<std::size_t>(static_cast<std::size_t>(latin1.size()), kVersionChars), chars.begin());
    // The edit shows the whole text; only the name is derived from the first six bytes.
    ui_.EDT_SoftVer->setText(text);
    ctx_.Show(ui_.EDT_DispVer, VersionName(chars));
    ctx_.ReportOutcome(*reply, 172, "Read softver ok!");
}

const char* SpecialParameterModule::VersionName(std::span<const std::uint8_t, 6> chars)
{
    if (chars[0] != 'R')
        return "Others";
    // Each character counts as a signed byte, as the board sends it; the separator is skipped.
    auto digit = [&](std::size_t i) { return static_cast<int>(static_cast<std::int8_t>(chars[i])) - '0'; };
    const int major = digit(1) * 10 + digit(2);
    const int minor = digit(4) * 10 + digit(5);
    // E.g. "R12.55" gives major 12 and minor 55, so "Ver1.5"; "R12.20" gives "Ver0.1"; "R12.05"
    // gives "Others". Zero padding makes a digit -48, so "R12" gives minor -528 and "Others".
    if (major == 12 && minor >= 50)
        return "Ver1.5";
    if (major == 12 && minor >= 10)
        return "Ver0.1";
    return "Others";
}

} // namespace lw
