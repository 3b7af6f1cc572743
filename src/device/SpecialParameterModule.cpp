#include "SpecialParameterModule.h"

#include "DeviceValues.h"
#include "Link.h"
#include "TransactionEngine.h"
#include "ui_THart6Com.h"

#include <array>
#include <string>

namespace lw {

namespace {

constexpr std::array<std::uint8_t, 2> kProtectCodes { 0x00, 0x01 }; // not protected, protected
constexpr std::array<std::uint8_t, 3> kAlarmCodes { 0x00, 0x01, 0xEF }; // high, low, keep
constexpr std::array<std::uint8_t, 4> kDisplayCodes { 0x00, 0x01, 0x02, 0x03 }; // PV, percent, current, OUT

// Command 15 reply indexes.
constexpr int kAlarmIndex = 2; // data byte 0
constexpr int kProtectIndex = 17; // data byte 15
// Command 165 reply index: data byte 0.
constexpr int kDisplayIndex = 2;
// Command 172: the six version characters follow the echoed access payload.
constexpr int kVersionIndex = 8;
constexpr int kVersionChars = 6;

} // namespace

SpecialParameterModule::SpecialParameterModule(CommandContext& ctx)
    : Module(ctx)
    , protect_ { ui_.COMBO_Protect, kProtectCodes, ui_.BTN_SetProtect }
    , alarm_ { ui_.COMBO_Alarm, kAlarmCodes, ui_.BTN_SetAlarm }
    , display_ { ui_.COMBO_Display, kDisplayCodes, ui_.BTN_SetDisplay }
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

int SpecialParameterModule::RowOf(const CodeList& row, std::uint32_t code)
{
    for (std::size_t i = 0; i < row.codes.size(); ++i)
        if (row.codes[i] == code)
            return static_cast<int>(i);
    return -1;
}

void SpecialParameterModule::ShowCode(
    const CodeList& row, int index, const char* invalid, std::uint8_t command, const char* successText)
{
    const int selected = RowOf(row, link_.ReplyInt(index, 1));
    if (!ctx_.ReplyCarries(index)) {
        ctx_.ReportReadOutcome(command, successText, false);
    } else if (selected < 0) {
        ctx_.Log(invalid);
        row.list->setCurrentIndex(-1);
    } else if (ctx_.ReportOutcome(command, successText) == 0) {
        row.list->setCurrentIndex(selected);
    }
    row.write->setEnabled(false);
}

void SpecialParameterModule::WriteCode(
    const CodeList& row, std::uint8_t command, const char* successText, AfterRefusal refusal)
{
    const auto index = SelectedRow(*row.list);
    if (!index || *index >= static_cast<int>(row.codes.size())) {
        ctx_.Log("Please select first!");
        if (refusal == AfterRefusal::EnableModules)
            ctx_.EnableModules();
        return;
    }
    if (!ctx_.RunWith(command, 2, Line::Prepare, "%02x00", static_cast<unsigned>(row.codes[*index])))
        return;
    ctx_.ReportOutcome(command, successText);
    row.write->setEnabled(false);
}

void SpecialParameterModule::BTN_ReadProtectClick()
{
    if (!ctx_.Run(15))
        return;
    ShowCode(protect_, kProtectIndex, "Invalid protect code!", 15, "Read protect code ok!");
}

void SpecialParameterModule::BTN_SetProtectClick()
{
    // A failed write leaves the modules locked as the common failure path left them: the port
    // is closed, so no Read or Write could reach the instrument.
    WriteCode(protect_, 192, "Set protect code ok!", AfterRefusal::EnableModules);
}

void SpecialParameterModule::BTN_ReadAlarmClick()
{
    if (!ctx_.Run(15))
        return;
    if (!ctx_.ReplyCarries(kAlarmIndex)) {
        ctx_.ReportReadOutcome(15, "Read alarm code ok!", false);
        alarm_.write->setEnabled(false);
        return;
    }
    const int index = RowOf(alarm_, link_.ReplyInt(kAlarmIndex, 1));
    if (index < 0) {
        alarm_.list->setCurrentIndex(-1);
        ctx_.Log("Invalid alarm code!");
        return;
    }
    // The direction is shown even when the instrument reports a problem with the read.
    alarm_.list->setCurrentIndex(index);
    ctx_.ReportOutcome(15, "Read alarm code ok!");
    alarm_.write->setEnabled(false);
}

void SpecialParameterModule::BTN_SetAlarmClick()
{
    WriteCode(alarm_, 135, "Set alarm code ok!", AfterRefusal::Stop);
}

void SpecialParameterModule::BTN_ReadDisplayClick()
{
    if (!ctx_.Run(165))
        return;
    ShowCode(display_, kDisplayIndex, "Invalid display code!", 165, "Read display code ok!");
}

void SpecialParameterModule::BTN_SetDisplayClick()
{
    WriteCode(display_, 134, "Set display code ok!", AfterRefusal::Stop);
}

void SpecialParameterModule::BTN_ReadSoftVerClick()
{
    // The access payload stays out of the log: this read runs without the request echo.
    link_.BuildRequest(172, 6, kSoftwareVersionKey);
    link_.PrepareLine();
    if (link_.RunTransaction(TransactionEngine::kEchoSuppressed) != 0) {
        ctx_.HandleCommFailure();
        return;
    }
    if (!ctx_.ReplyCarries(kVersionIndex, kVersionChars)) {
        ctx_.ReportReadOutcome(172, "Read softver ok!", false);
        return;
    }
    std::array<std::uint8_t, kVersionChars> chars {};
    std::string text;
    for (std::size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<std::uint8_t>(link_.ReplyInt(kVersionIndex + static_cast<int>(i), 1));
    for (const std::uint8_t c : chars) {
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    ui_.EDT_SoftVer->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    ctx_.Show(ui_.EDT_DispVer, VersionName(chars));
    ctx_.ReportOutcome(172, "Read softver ok!");
}

const char* SpecialParameterModule::VersionName(std::span<const std::uint8_t, 6> chars)
{
    if (chars[0] != 'R')
        return "Others";
    // Each character counts as a signed byte, as the board sends it; the separator is skipped.
    auto digit = [&](std::size_t i) { return static_cast<int>(static_cast<std::int8_t>(chars[i])) - '0'; };
    const int major = digit(1) * 10 + digit(2);
    const int minor = digit(4) * 10 + digit(5);
    if (major == 12 && minor >= 50)
        return "Ver1.5";
    if (major == 12 && minor >= 10)
        return "Ver0.1";
    return "Others";
}

} // namespace lw
