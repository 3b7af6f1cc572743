/*
 * Serves one page of the window that reads and writes the instrument's common parameters. Each
 * Read handler runs one command through ctx_, shows the fields its reply carries and turns its
 * Write button off. Each Set handler checks its entries, runs the write command and reports the
 * outcome. Connect pairs each entry with the Write button it belongs to. The unit list and
 * choices_ hold the same entries in the same order, and FillPressureUnits restores that before any
 * unit read or write and before the list drops down, so a row number always indexes choices_.
 */
#include "CommonParameterModule.h"

#include "CommandContext.h"
#include "EntryFields.h"
#include "HartCodec.h"
#include "InstrumentSession.h"
#include "TextRecords.h"
#include "TrimBlanks.h"
#include "UnitTables.h"
#include "ui_THart6Com.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace lw {

namespace {

// The damping entry's messages and checks, used by ReadFloat in BTN_SetDampClick.
const FloatField kDamping = EntryField<float>("damping", "damping", AfterRefusal::EnableModules);

// The blank entry is refused before this field is read, with its own line and nothing else.
const IntField kAssembly = EntryField<int>("assembly", "assembly", AfterRefusal::EnableModules);

// Logged by BTN_SetTAGClick when the date entry cannot be read as a date at all; kDateRangeLine is
// logged instead when it reads but falls outside the bounds.
constexpr const char* kDateFormatLine = "\"Date\"Format\"year-month-day\"!";
constexpr const char* kDateRangeLine = "\"Date\" out of range: year 1900~2155, month and day 0~255!";

// The typed limit of the message edit; a longer message read from the instrument is shown whole.
constexpr int kMessageTypedChars = 24;

// A text field of the reply, without the blanks around it.
QString ReplyText(const std::string& text)
{
    // fromLatin1 maps each byte to one character, so any reply bytes convert with the same length
    // and none is dropped as invalid UTF-8.
    return TrimBlanks(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// An entry as UTF-8, as the text codecs take it.
std::string Utf8(const QLineEdit* edit)
{
    // The bytes are UTF-8, so a character outside ASCII becomes several bytes.
    return edit->text().toStdString();
}

} // namespace

CommonParameterModule::CommonParameterModule(CommandContext& ctx)
    : Module(ctx)
{
}

void CommonParameterModule::Connect()
{
    connect(ui_.BTN_ReadTransferFunc, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadTransferFuncClick);
    connect(ui_.BTN_SetTransferFunc, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetTransferFuncClick);
    connect(ui_.BTN_ReadUnit, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadUnitClick);
    connect(ui_.BTN_SetUnit, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetUnitClick);
    connect(ui_.BTN_ReadDamp, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadDampClick);
    connect(ui_.BTN_SetDamp, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetDampClick);
    connect(ui_.BTN_ReadTAG, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadTAGClick);
    connect(ui_.BTN_SetTAG, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetTAGClick);
    connect(ui_.BTN_ReadMsg, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadMsgClick);
    connect(ui_.BTN_SetMsg, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetMsgClick);
    connect(ui_.BTN_ReadAssembly, &QPushButton::clicked, this, &CommonParameterModule::BTN_ReadAssemblyClick);
    connect(ui_.BTN_SetAssembly, &QPushButton::clicked, this, &CommonParameterModule::BTN_SetAssemblyClick);
    // The descriptor is not among the write rows below: its handler both enables BTN_SetTAG and
    // cuts the text to kDescriptorChars.
    connect(ui_.EDT_Descriptor, &QLineEdit::textChanged, this, &CommonParameterModule::EDT_DescriptorChange);
    // Tag and date share BTN_SetTAG, because command 18 writes tag, descriptor and date in one
    // request.
    ConnectWriteRows({
        { ui_.COMBO_TransferFunction, ui_.BTN_SetTransferFunc },
        { ui_.COMBO_Unit, ui_.BTN_SetUnit },
        { ui_.EDT_DampValue, ui_.BTN_SetDamp },
        { ui_.EDT_Tag, ui_.BTN_SetTAG },
        { ui_.EDT_Date, ui_.BTN_SetTAG },
        { ui_.EDT_Message, ui_.BTN_SetMsg },
        { ui_.EDT_Assembly, ui_.BTN_SetAssembly },
    });
    // The filter lets FillPressureUnits run before the unit list opens, so the popup shows the
    // units for the instrument's current unit.
    ui_.COMBO_Unit->installEventFilter(this);
}

bool CommonParameterModule::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses that open the popup count: a mouse press, F4, or Alt with Up or Down. The event
    // is never consumed, so after the refill the base filter still sees it and the list opens
    // normally.
    if (watched == ui_.COMBO_Unit) {
        bool dropsDown = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            dropsDown = key->key() == Qt::Key_F4
                || ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && (key->modifiers() & Qt::AltModifier));
        }
        if (dropsDown)
            COMBO_UnitDropDown();
    }
    return Module::eventFilter(watched, event);
}

void CommonParameterModule::FillPressureUnits()
{
    // A pressure unit offers the whole pressure table; any other unit offers what UnitsLike
    // returns for the instrument's unit code.
    const std::vector<UnitEntry> wanted = session_.PressureUnit()
        ? std::vector<UnitEntry>(kPressureUnits.begin(), kPressureUnits.end())
        : UnitsLike(static_cast<std::uint8_t>(session_.UnitCode()));
    QComboBox* units = ui_.COMBO_Unit;
    const auto sameCode = [](const UnitEntry& a, const UnitEntry& b) { return a.code == b.code; };
    // The four-iterator std::equal also compares lengths, so a list already holding the same codes
    // in the same order is left alone with its selection. An empty widget is always filled.
    if (units->count() != 0 && std::equal(wanted.begin(), wanted.end(), choices_.begin(), choices_.end(), sameCode))
        return;
    // Clearing drops the edit text, so it is saved first and put back after the items are added.
    const QString typed = units->currentText();
    units->clear();
    choices_ = wanted;
    for (const UnitEntry& unit : choices_)
        units->addItem(QString::fromUtf8(unit.name.data(), static_cast<qsizetype>(unit.name.size())));
    // Filling selects nothing and keeps what was typed: a unit shows once it has been read,
    // picked or typed.
    units->setCurrentIndex(-1);
    units->setEditText(typed);
}

// --- Transfer function, unit, damping ---------------------------------------------------------

void CommonParameterModule::BTN_ReadTransferFuncClick()
{
    // Command 15 is also what BTN_ReadDampClick runs; here only its transfer-function field is
    // used.
    const auto reply = ctx_.Run(15);
    if (!reply)
        return;
    const auto code = reply->fields.Uint("transfer-function");
    // Turned off before the field is checked, so every outcome after a reply leaves Write off.
    ui_.BTN_SetTransferFunc->setEnabled(false);
    // A reply without the field is reported with false, and the list keeps its row.
    if (!code) {
        ctx_.ReportReadOutcome(*reply, 15, "Read transfer function code ok!", false);
        return;
    }
    // Only codes 0 and 1 have rows, and the row index equals the code. A larger code clears the
    // selection and is logged, not reported. Example: code 1 selects row 1; code 2 selects
    // nothing.
    if (*code > 1) {
        ctx_.Log("Invalid transfer function code!");
        ui_.COMBO_TransferFunction->setCurrentIndex(-1);
        return;
    }
    ui_.COMBO_TransferFunction->setCurrentIndex(static_cast<int>(*code));
    ctx_.ReportOutcome(*reply, 15, "Read transfer function code ok!");
}

void CommonParameterModule::BTN_SetTransferFuncClick()
{
    // currentIndex is -1 with no row selected; the check refuses that along with any row past 1.
    const int code = ui_.COMBO_TransferFunction->currentIndex();
    if (code != 0 && code != 1) {
        ctx_.Log("Please select first!");
        ctx_.EnableModules();
        return;
    }
    const auto reply = ctx_.Run(47, { { "transfer-function", static_cast<std::uint32_t>(code) } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 47, "Set transfer function code ok!");
    ui_.BTN_SetTransferFunc->setEnabled(false);
}

void CommonParameterModule::COMBO_UnitDropDown()
{
    FillPressureUnits();
}

void CommonParameterModule::BTN_ReadUnitClick()
{
    // Filled before the read, so choices_ matches the list even when no reply comes.
    FillPressureUnits();
    const auto reply = ctx_.Run(1);
    if (!reply)
        return;
    const auto unit = reply->fields.Uint("unit");
    if (!unit) {
        ctx_.ReportReadOutcome(*reply, 1, "Read unit succeed!", false);
    } else if (session_.TakeUnit(*unit)) {
        FillPressureUnits();
        const auto row = FindUnitRow(choices_, static_cast<std::uint8_t>(session_.UnitCode()));
        ui_.COMBO_Unit->setCurrentIndex(row ? static_cast<int>(*row) : -1);
        ctx_.ReportOutcome(*reply, 1, "Read unit succeed!");
    } else {
        ui_.COMBO_Unit->setCurrentIndex(-1);
        ctx_.Log("Invalid unit, please check!");
    }
    // Runs on every reply outcome, including a refused or invalid unit.
    ui_.BTN_SetUnit->setEnabled(false);
}

void CommonParameterModule::BTN_SetUnitClick()
{
    // Refilled first, so the row found below indexes the same choices_ the list was built from.
    FillPressureUnits();
    // The list is editable: what it shows is the unit, and only a name of the table is one.
    const int row = ui_.COMBO_Unit->findText(ui_.COMBO_Unit->currentText(), Qt::MatchExactly);
    // findText returns -1 for typed text that is no item's name. The upper bound guards a list and
    // choices_ of different sizes.
    if (row < 0 || static_cast<std::size_t>(row) >= choices_.size()) {
        ctx_.Log("Please selection first!");
        ctx_.EnableModules();
        return;
    }
    const auto reply = ctx_.Run(44, { { "unit", std::uint32_t { choices_[static_cast<std::size_t>(row)].code } } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 44, "Set unit succeed!");
    ui_.BTN_SetUnit->setEnabled(false);
}

void CommonParameterModule::BTN_ReadDampClick()
{
    const auto reply = ctx_.Run(15);
    if (!reply)
        return;
    // The read counts only when the reply has the damping field; ShowReplyFloats prints it with
    // three decimals, e.g. 0.25 as "0.250".
    ctx_.ReportReadOutcome(*reply, 15, "Read damping ok!", reply->fields.Has("damping"));
    ctx_.ShowReplyFloats(reply->fields, { { ui_.EDT_DampValue, "damping", "%.3f" } });
    // Showing the value has enabled "Write"; what was just read needs no writing.
    ui_.BTN_SetDamp->setEnabled(false);
}

void CommonParameterModule::BTN_SetDampClick()
{
    const auto damping = ctx_.ReadFloat(ui_.EDT_DampValue, kDamping);
    if (!damping)
        return;
    const auto reply = ctx_.Run(34, { { "damping", *damping } });
    if (!reply)
        return;
    // The success text is empty here. "Set damping ok!" is logged after the read-back below, and
    // only when ReportOutcome returns 0.
    if (ctx_.ReportOutcome(*reply, 34, "") == 0) {
        // The instrument may have taken a nearest value: show what it holds now. A failed
        // read-back has taken the failure path; the write itself was accepted.
        BTN_ReadDampClick();
        ctx_.Log("Set damping ok!");
    }
    ui_.BTN_SetDamp->setEnabled(false);
}

// --- Tag, descriptor, date, message, assembly number -----------------------------------------

void CommonParameterModule::EDT_DescriptorChange()
{
    // Any change, including the shortening below, enables the tag record's write.
    ui_.BTN_SetTAG->setEnabled(true);
    QString text = ui_.EDT_Descriptor->text();
    // The length counts UTF-16 code units, so a surrogate pair counts as two.
    if (text.size() <= static_cast<qsizetype>(kDescriptorChars))
        return;
    // Cutting can split a surrogate pair, and the lone high half left at the end is dropped too.
    // Example: with a limit of 16 and a pair at units 16 and 17, truncate keeps 16 units ending in
    // the high half, and chop leaves 15.
    text.truncate(static_cast<qsizetype>(kDescriptorChars));
    if (text.back().isHighSurrogate())
        text.chop(1); // never half a character
    // setText fires textChanged again; that call finds the text within the limit and returns after
    // enabling the button.
    ui_.EDT_Descriptor->setText(text);
}

void CommonParameterModule::BTN_ReadTAGClick()
{
    const auto reply = ctx_.Run(13);
    if (!reply)
        return;
    // Each field only when the reply carries it.
    const Fields& record = reply->fields;
    // Tag and descriptor are shown without surrounding blanks; the date goes through ctx_.Show as
    // FormatDate prints it.
    if (const auto tag = record.Text("tag"))
        ui_.EDT_Tag->setText(ReplyText(*tag));
    if (const auto descriptor = record.Text("descriptor"))
        ui_.EDT_Descriptor->setText(ReplyText(*descriptor));
    if (const auto date = record.Date("date"))
        ctx_.Show(ui_.EDT_Date, FormatDate(*date));
    // Reported as a full read only when the reply carried every field.
    ctx_.ReportReadOutcome(*reply, 13, "Read tag ok!", reply->complete);
    ui_.BTN_SetTAG->setEnabled(false);
}

void CommonParameterModule::BTN_SetTAGClick()
{
    // Every entry is checked, so one click names every field to correct.
    const std::string tag = Utf8(ui_.EDT_Tag);
    const std::string descriptor = Utf8(ui_.EDT_Descriptor);
    // Tag and descriptor are checked as the untrimmed UTF-8 bytes that will be sent.
    const TagRecordEntries entries = CheckTagRecord(tag, descriptor, Utf8(ui_.EDT_Date));
    if (!entries.tag)
        ctx_.Log("Please check for invalid characters of Tag!");
    if (!entries.descriptor)
        ctx_.Log("Please check for invalid characters of Descriptor!");
    // The two date lines exclude each other: the range line is logged only for a date typed in the
    // right format.
    if (!entries.typedDate)
        ctx_.Log(kDateFormatLine);
    else if (!entries.date)
        ctx_.Log(kDateRangeLine);
    // Nothing is sent unless tag, descriptor and date all passed; this refusal path does not call
    // EnableModules.
    if (!entries.tag || !entries.descriptor || !entries.date)
        return;
    const auto reply = ctx_.Run(18, { { "tag", tag }, { "descriptor", descriptor }, { "date", *entries.date } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 18, "Set tag and so on ok!");
    ui_.BTN_SetTAG->setEnabled(false);
}

void CommonParameterModule::BTN_ReadMsgClick()
{
    const auto reply = ctx_.Run(12);
    if (!reply)
        return;
    const auto read = reply->fields.Text("message");
    if (read) {
        const QString message = ReplyText(*read);
        // Typing stops at 24 characters, but a longer message the instrument holds is shown
        // whole, so writing it back loses nothing.
        ui_.EDT_Message->setMaxLength(std::max(kMessageTypedChars, static_cast<int>(message.size())));
        ui_.EDT_Message->setText(message);
    }
    ctx_.ReportReadOutcome(*reply, 12, "Read message ok!", read.has_value());
    ui_.BTN_SetMsg->setEnabled(false);
}

void CommonParameterModule::BTN_SetMsgClick()
{
    const std::string message = Utf8(ui_.EDT_Message);
    // PackText's result is used only as a check of the text against kMessageChars; Run gets the
    // UTF-8 text itself.
    if (!PackText(message, kMessageChars)) {
        ctx_.Log("Please check for invalid characters of Message!");
        ctx_.EnableModules();
        return;
    }
    const auto reply = ctx_.Run(17, { { "message", message } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 17, "Set message ok!");
    ui_.BTN_SetMsg->setEnabled(false);
}

void CommonParameterModule::BTN_ReadAssemblyClick()
{
    const auto reply = ctx_.Run(16);
    if (!reply)
        return;
    const auto assembly = reply->fields.Uint("assembly");
    // The number is printed in decimal.
    if (assembly)
        ctx_.Print(ui_.EDT_Assembly, "%u", *assembly);
    ctx_.ReportReadOutcome(*reply, 16, "Read assembly ok!", assembly.has_value());
    ui_.BTN_SetAssembly->setEnabled(false);
}

void CommonParameterModule::BTN_SetAssemblyClick()
{
    // A blank or all-blank entry is refused with kAssembly's blank line before ReadInt sees it.
    if (TrimBlanks(ui_.EDT_Assembly->text()).isEmpty()) {
        ctx_.Log(kAssembly.blank);
        return;
    }
    const auto number = ctx_.ReadInt(ui_.EDT_Assembly, kAssembly);
    if (!number)
        return;
    // ReadInt's result is cast to unsigned; its accepted range is the one kAssembly gives.
    const auto reply = ctx_.Run(19, { { "assembly", static_cast<std::uint32_t>(*number) } });
    if (!reply)
        return;
    // As with damping: after a zero from ReportOutcome the number is read back into the entry, and
    // then the success line is logged.
    if (ctx_.ReportOutcome(*reply, 19, "") == 0) {
        BTN_ReadAssemblyClick();
        ctx_.Log("Set assembly ok!");
    }
    ui_.BTN_SetAssembly->setEnabled(false);
}

} // namespace lw
