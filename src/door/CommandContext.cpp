/*
 * Serves the module handlers by running instrument commands, checking entries, showing values and
 * writing the log. Run builds a request from the command's catalogue layout and hands it to the
 * session. It then returns the decoded reply, or logs a refusal and re-enables the modules, or
 * treats a failed exchange as a communication failure. ReportOutcome and ReportReadOutcome turn a
 * reply's response code into one log line, and ReadInt, ReadFloat and ReadHex check an edit and
 * log the field's refusal line. ShowReplyFloats remembers each finite value with the text it
 * produced, so that ToFloatAsRead can give it back unchanged.
 */
#include "CommandContext.h"

#include "CommandRun.h"
#include "DeviceNames.h"
#include "HexText.h"
#include "Link.h"
#include "NumberConversion.h"
#include "ResponseCodes.h"
#include "TransactionEngine.h"
#include "TrimBlanks.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <cmath>

namespace lw {

CommandContext::CommandContext(
    const QWidget& root, Ui::THart6Com& form, Link& link, ConnectionState& state, WindowServices& window)
    : form_(form)
    , link_(link)
    , state_(state)
    , session_(link, state)
    , window_(window)
    , locking_(root)
    , memo_(*form.Memo1)
{
}

void CommandContext::Log(const QString& line)
{
    memo_.Append(line);
}
void CommandContext::Log(const std::string& line)
{
    Log(QString::fromStdString(line));
}
void CommandContext::Log(const char* line)
{
    Log(QString::fromUtf8(line));
}

void CommandContext::EnableModules()
{
    // Once for each instrument found: the controls it must not have, and one line why. (Before
    // one is found the session sends none of them either.)
    if (session_.Identifications() != 0 && blockedFor_ != session_.Identifications()) {
        // blockedFor_ holds the identification count last handled, so the blocking and its line
        // run once per new identification.
        blockedFor_ = session_.Identifications();
        const auto& origin = session_.Origin();
        // The lambda asks the session, per command, for its refusal; the line is logged only when
        // BlockMakerSpecific reports that something was blocked.
        if (locking_.BlockMakerSpecific([this](int command) { return session_.Refusal(command); }))
            Log(origin ? Format("This instrument is made by manufacturer 0x%04X: the controls for commands specific to "
                                "%s instruments are disabled",
                    unsigned { origin->manufacturer }, std::string(ManufacturerName(kTransmitterMaker)).c_str())
                       : Format("This instrument has not told who made it: the controls for commands specific to %s "
                                "instruments are disabled",
                           std::string(ManufacturerName(kTransmitterMaker)).c_str()));
    }
    // Runs on every call, whether or not the blocking step ran.
    locking_.EnableModules();
}

void CommandContext::HandleCommFailure()
{
    // The modules are disabled before the window returns to the port search.
    DisableModules();
    window_.ReturnToPortSearch();
}

RunReply CommandContext::Run(std::uint8_t command, Line line)
{
    return Run(command, {}, line);
}

RunReply CommandContext::Run(std::uint8_t command, const Fields& values, Line line, Echo echo)
{
    // A command the catalogue does not describe goes out without data, and its reply brings
    // the two status bytes alone.
    const CommandLayout* known = FindCommandLayout(command);
    // An unknown command gets an empty layout, so its request has no data; any values passed for
    // it are refused just below.
    const CommandLayout layout = known != nullptr ? *known : CommandLayout { command, {}, false, {}, {} };
    std::string error;
    // The same date order builds the request and decodes the reply.
    const DateOrder dates = DateOrderOf(State().MakersInstrument);
    const auto data = layout.BuildRequest(values, &error, dates);
    if (!data || (known == nullptr && values.Size() != 0)) {
        // With a request built but no layout, the reason is the values' lack of a place; otherwise
        // it is the builder's error text.
        Log(Format("Command %u not sent: %s", unsigned { command }, data ? "no layout for its data" : error.c_str()));
        return std::nullopt;
    }
    const auto payload = session_.RunRaw(command, *data, line == Line::Prepare ? LineStart::Prepare : LineStart::AsIs,
        echo == Echo::Shown ? 1 : TransactionEngine::kEchoSuppressed);
    // No payload with a refusal text means the session sent nothing; no payload without one means
    // the exchange failed.
    if (!payload && !session_.LastRefusal().empty()) {
        // Nothing went out: the link is as it was, and the handler stops here.
        Log(session_.LastRefusal());
        // While auto-read is active the modules are left as they are.
        if (!steps_.AutoReadActive())
            EnableModules();
        return std::nullopt;
    }
    if (!payload) {
        HandleCommFailure();
        return std::nullopt;
    }
    if (auto reply = ReadReply(layout, *payload, dates))
        return reply;
    // A reply too short for its status bytes: no field, and a response code only when it
    // brought one.
    CommandReply reply;
    // E.g. a one-byte payload 0x05 gives response code 5 and no fields; an empty payload gives
    // code 0.
    reply.responseCode = payload->empty() ? 0 : payload->front();
    return reply;
}

// Returns 0 on response code 0 and -1 otherwise; an empty success text logs nothing on 0.
int CommandContext::ReportOutcome(const CommandReply& reply, std::uint8_t command, std::string_view successText)
{
    const std::uint8_t code = reply.responseCode;
    if (code == 0) {
        if (!successText.empty())
            Log(std::string(successText));
        return 0;
    }
    Log(std::string(ResponseCodeMessage(code, command)));
    return -1;
}

int CommandContext::ReportReadOutcome(
    const CommandReply& reply, std::uint8_t command, std::string_view successText, bool complete)
{
    // A short reply fails only when its code is 0; a nonzero code is still reported by its own
    // message.
    if (!complete && reply.responseCode == 0) {
        Log("Reply too short!");
        return -1;
    }
    return ReportOutcome(reply, command, successText);
}

// Checks run in order: blank, unparsable, then out of bounds, each logging its field's line. For a
// field bounded 0 to 100, "  " is blank, "abc" invalid and "150" out of range, while "50" is
// returned.
template <class T>
std::optional<T> CommandContext::CheckEntry(const QString& text, std::optional<T> value, const NumberField<T>& field)
{
    if (TrimBlanks(text).isEmpty())
        Refuse(field.blank, field.after);
    else if (!value)
        Refuse(field.invalid, field.after);
    else if (*value < field.min || *value > field.max)
        Refuse(field.outOfRange, field.after);
    else
        return value;
    return std::nullopt;
}

std::optional<int> CommandContext::ReadInt(const QLineEdit* edit, const IntField& field)
{
    const QString text = edit->text();
    return CheckEntry(text, ParseDecimal(text), field);
}

std::optional<float> CommandContext::ReadFloat(const QLineEdit* edit, const FloatField& field)
{
    const QString text = edit->text();
    return CheckEntry(text, ParseSingle(text.toStdString()), field);
}

std::optional<unsigned long> CommandContext::ReadHex(const QLineEdit* edit, int maxDigits, const char* invalid)
{
    // A refused hex entry logs its line and never re-enables the modules.
    const auto value = ScanHexNumber(edit->text().toStdString(), maxDigits);
    if (!value)
        Refuse(invalid, AfterRefusal::Stop);
    return value;
}

void CommandContext::Refuse(const char* line, AfterRefusal after)
{
    if (line != nullptr)
        Log(line);
    if (after == AfterRefusal::EnableModules)
        EnableModules();
}

// Unlike ReadInt, the error goes to the window's conversion message rather than the log, and no
// bounds are checked.
std::optional<int> CommandContext::ToInt(const QString& text)
{
    if (const auto value = ParseDecimal(text))
        return value;
    window_.ShowConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return std::nullopt;
}

std::optional<float> CommandContext::ToFloat(const QString& text)
{
    if (const auto value = ParseSingle(text.toStdString()))
        return value;
    window_.ShowConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return std::nullopt;
}

std::optional<float> CommandContext::ToFloatAsRead(const QLineEdit* edit)
{
    const auto read = valuesAsRead_.find(edit);
    // The remembered value is used only while the edit holds exactly the text shown for it, e.g.
    // 12.34567 shown as "12.3457" comes back as 12.34567; any retyping parses the text anew.
    if (read != valuesAsRead_.end() && read->second.text == edit->text())
        return read->second.value;
    return ToFloat(edit->text());
}

void CommandContext::ShowReplyFloats(const Fields& reply, std::initializer_list<ReplyFloatField> fields)
{
    for (const ReplyFloatField& field : fields) {
        const auto read = reply.Float(field.field);
        if (!read)
            continue;
        const float value = *read;
        Show(field.edit, field.format(value));
        // Only a number can be sent back as it was read.
        if (std::isfinite(value))
            valuesAsRead_[field.edit] = { field.edit->text(), value };
        else
            valuesAsRead_.erase(field.edit);
    }
}

void CommandContext::Print(QLineEdit* edit, const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    const std::string text = FormatV(fmt, args);
    va_end(args);
    Show(edit, text);
}

void CommandContext::Show(QLineEdit* edit, std::string_view text)
{
    edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void CommandContext::RemoveAutoReadObserver(const AutoReadObserver& observer)
{
    // Removes every entry for this observer, not just the first.
    std::erase(autoReadObservers_, &observer);
}

void CommandContext::OfferAutoReadCycle(const AutoReadCycle& cycle)
{
    // A copy: an observer may remove itself while it is told.
    const auto observers = autoReadObservers_;
    for (AutoReadObserver* observer : observers)
        observer->CycleCompleted(cycle);
}

void CommandContext::OfferAutoReadEnded()
{
    const auto observers = autoReadObservers_;
    for (AutoReadObserver* observer : observers)
        observer->AutoReadEnded();
}

void CommandContext::ProcessEvents()
{
    // Handles the events already pending once and returns, without waiting for more.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CommandContext::Closing() const
{
    return window_.Closing();
}

} // namespace lw
