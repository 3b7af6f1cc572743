#pragma once

#include <QString>

#include <cstdarg>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace Ui {
class THart6Com;
}

namespace lw {

class Link;
class THart6Com;
struct ConnectionState;

// The command handlers' single door to the window and the link: the command run, outcome
// reporting, the log, module locking and text-to-number conversion with the standard error
// dialog. A handler reads like its numbered steps:
//
//     ctx.DisableModules();
//     ctx.GetLink().FormatData(1, "%02x", address);
//     if (!ctx.RunFromSlot(6, 1, 1))
//         return;                                  // HandleCommFailure has run
//     ctx.ReportOutcome(6, "Set polling address ok!");
//     ctx.EnableModules();
class CommandContext {
public:
    explicit CommandContext(THart6Com& window);

    Link& GetLink();
    ConnectionState& State();
    Ui::THart6Com& Form();
    THart6Com& Window() { return window_; }

    void Log(const QString& line);
    void Log(const std::string& line);
    void Log(const char* line);
    void DisableModules();
    void EnableModules();
    // The common failure path: port closed, modules locked, "Search Comm" enabled.
    void HandleCommFailure();

    // The command run. Builds the request (no data, or hex text, or a data slot), empties
    // the line with PrepareLine when asked, runs the transaction and, when it fails, takes
    // the common failure path. True when a reply for this master arrived.
    bool Run(int command, int byteCount = 0, std::string_view hex = {}, bool prepareLine = true);
    bool RunFromSlot(int command, int byteCount, int slot, bool prepareLine = true);
    // Runs the request already built; echoFlag 255 leaves no echo line.
    bool RunBuilt(bool prepareLine = true, int echoFlag = 1);

    // Puts the last reply's response code into words in the log; 0 when it was 0, else -1.
    int ReportOutcome(std::uint8_t command, std::string_view successText);

    // Text to a decimal integer as the toolkit converts it; on failure the standard
    // conversion error ("'x' is not a valid integer value") is shown and nothing returned.
    std::optional<int> ToInt(const QString& text);

    // Fills a display edit: a value printed with a literal printf format, or plain text
    // (a name from a table).
    void Print(QLineEdit* edit, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void Show(QLineEdit* edit, std::string_view text);

    // Lets the window handle pending events (a long-running loop between its steps).
    void ProcessEvents();
    // The window is closing: loops stop at once and nothing more is sent.
    bool Closing() const;

private:
    THart6Com& window_;
};

} // namespace lw
