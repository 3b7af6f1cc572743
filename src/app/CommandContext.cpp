/*
 * Every call is forwarded to the THart6Com window given at construction, which owns the link, the
 * state, the form and the log. The command run builds a request on the window's link, then
 * RunBuilt optionally prepares the line and runs the transaction, taking the window's failure path
 * when that fails. ReportOutcome turns the reply's response code into a log line. ToInt pairs
 * ParseDecimal with the platform's conversion dialog, and Print formats with FormatV before
 * filling an edit.
 */
#include "CommandContext.h"

#include "Format.h"
#include "Link.h"
#include "Platform.h"
#include "ReportOutcome.h"
#include "THart6Com.h"
#include "TrimBlanks.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace lw {

CommandContext::CommandContext(THart6Com& window)
    : window_(window)
{
}

Link& CommandContext::GetLink()
{
    return window_.GetLink();
}
ConnectionState& CommandContext::State()
{
    return window_.State();
}
Ui::THart6Com& CommandContext::Form()
{
    return window_.Form();
}

void CommandContext::Log(const QString& line)
{
    window_.Log(line);
}
void CommandContext::Log(const std::string& line)
{
    window_.Log(line);
}
void CommandContext::Log(const char* line)
{
    window_.Log(QString::fromUtf8(line));
}
void CommandContext::DisableModules()
{
    window_.DisableModules();
}
void CommandContext::EnableModules()
{
    window_.EnableModules();
}
void CommandContext::HandleCommFailure()
{
    window_.HandleCommFailure();
}

// Run and RunFromSlot differ only in how the request is built; both end in RunBuilt, so the
// failure path is taken in one place.
bool CommandContext::Run(int command, int byteCount, std::string_view hex, bool prepareLine)
{
    GetLink().BuildRequest(command, byteCount, hex);
    return RunBuilt(prepareLine);
}

bool CommandContext::RunFromSlot(int command, int byteCount, int slot, bool prepareLine)
{
    GetLink().BuildRequestFromSlot(command, byteCount, slot);
    return RunBuilt(prepareLine);
}

// A transaction result of 0 is success; any other value runs HandleCommFailure before false is
// returned, so a caller only has to return.
bool CommandContext::RunBuilt(bool prepareLine, int echoFlag)
{
    Link& link = GetLink();
    if (prepareLine)
        link.PrepareLine();
    if (link.RunTransaction(echoFlag) == 0)
        return true;
    HandleCommFailure();
    return false;
}

int CommandContext::ReportOutcome(std::uint8_t command, std::string_view successText)
{
    // The code is narrowed to one byte; a nonzero code such as 5 logs ResponseCodeMessage(5,
    // command) and gives -1, whatever successText holds.
    const auto code = static_cast<std::uint8_t>(GetLink().ReplyInt(0, 1));
    if (code == 0) {
        // An empty successText makes a success silent.
        if (!successText.empty())
            Log(std::string(successText));
        return 0;
    }
    Log(std::string(ResponseCodeMessage(code, command)));
    return -1;
}

std::optional<int> CommandContext::ToInt(const QString& text)
{
    // On failure the dialog quotes the text as given, e.g. "'12a' is not a valid integer value",
    // and the caller gets nothing.
    if (const auto value = ParseDecimal(text))
        return value;
    window_.GetPlatform().ShowConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return std::nullopt;
}

void CommandContext::Print(QLineEdit* edit, const char* fmt, ...)
{
    // The argument list is read once by FormatV and ended before Show runs.
    std::va_list args;
    va_start(args, fmt);
    const std::string text = FormatV(fmt, args);
    va_end(args);
    Show(edit, text);
}

void CommandContext::Show(QLineEdit* edit, std::string_view text)
{
    // The size is passed explicitly because a string_view need not end in a null.
    edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void CommandContext::ProcessEvents()
{
    // Input events are handled too, so a loop that calls this should check Closing afterwards.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CommandContext::Closing() const
{
    return window_.Closing();
}

} // namespace lw
