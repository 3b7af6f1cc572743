#pragma once

#include "Catalogue.h"
#include "FloatFormat.h"
#include "Format.h"
#include "InstrumentSession.h"
#include "LogMemo.h"
#include "ModuleLocking.h"

#include <QString>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QWidget;

namespace Ui {
class THart6Com;
}

namespace lw {

class Link;
class WindowServices;
struct ConnectionState;

// Whether a command run first empties the line (PrepareLine) or sends on the line as it is,
// e.g. the second command of a sequence or every step of the monitoring loop.
enum class Line { Prepare, AsIs };

// What a number entry refusal does besides its log line.
enum class AfterRefusal { Stop, EnableModules };

// A number entry and the log line for each way it can be refused (nullptr: refused without a
// line). Bounds are inclusive.
template <class T> struct NumberField {
    const char* blank; // nothing left after trimming
    const char* invalid; // not a number of that kind
    T min = std::numeric_limits<T>::lowest();
    T max = std::numeric_limits<T>::max();
    const char* outOfRange = nullptr;
    AfterRefusal after = AfterRefusal::Stop;
};
// A whole decimal number.
using IntField = NumberField<int>;
// A decimal number taken as the nearest single-precision value; bounds are compared in single
// precision, and a value that is not a finite float counts as not a number.
using FloatField = NumberField<float>;

// A float field of a reply shown in an edit.
struct ReplyFloatField {
    QLineEdit* edit;
    std::string_view field; // the name the command's reply layout gives it
    FloatFormat format;
};

// Whether a run's request shows in the log (the echo) or stays out of it (an access key).
enum class Echo { Shown, Suppressed };

// What a command run brings back: the reply taken apart by the catalogue's layout of the
// command (a field the reply does not carry is absent); nothing when no reply for this master
// arrived, and then the common failure path has run.
using RunReply = std::optional<CommandReply>;

// Whether a read puts the reply's response code into words (the identification reads do not).
enum class ResponseCode { Unjudged, Reported };

// Steps one module owns and others use; the owning module installs them, so modules never
// hold each other.
struct SharedSteps {
    // Asks a running "Auto Read" loop to end after its current cycle.
    std::function<void()> StopAutoRead = [] {};
    // True while the "Auto Read" loop is on the stack (also while it finishes after "Stop
    // Read"): it owns the module locking until it ends.
    std::function<bool()> AutoReadActive = [] { return false; };
    // Command 15 into the range edits; 0, or -1 when the transaction failed.
    std::function<int(ResponseCode)> ReadRangeInfo = [](ResponseCode) { return -1; };
    // Before the port closes ("Close Comm", "Exit"): when this tool fixed the loop current of
    // the instrument on line and has not released it, asks once whether to return the output
    // to the process value. False when that was tried and did not succeed.
    std::function<bool()> ReleaseFixedOutput = [] { return true; };
};

// One completed "Auto Read" cycle, as Module 4 (and the engineering page) showed it.
struct AutoReadCycle {
    double ms = 0; // the link clock when the cycle ended
    std::optional<float> primaryVariable; // none when the unit code is not a pressure unit
    std::string unit; // empty then too
    float currentMa = 0;
    float percent = 0;
    std::uint8_t deviceStatus = 0; // of the cycle's last reply
    std::optional<std::array<double, 5>> converters; // DP, T2, T1, TS, AP, when they were read
};

// Told what the "Auto Read" loop sees; kept by the door so the monitoring module never
// knows who listens.
class AutoReadObserver {
public:
    virtual ~AutoReadObserver() = default;
    virtual void CycleCompleted(const AutoReadCycle& cycle) = 0;
    // The loop has ended, by "Stop Read" or a failure.
    virtual void AutoReadEnded() { }
};

// The command handlers' single door to the window and the link: the command run, outcome
// reporting, the log, module locking and the entry readers. A handler reads like its
// numbered steps:
//
//     const auto address = ctx.ReadInt(ui.EDT_ShortAddr, kPollingAddress);
//     if (!address)
//         return;                                  // the refusal is in the log
//     ctx.DisableModules();
//     const auto reply = ctx.Run(6, { { "address", std::uint32_t(*address) } });
//     if (!reply)
//         return;                                  // HandleCommFailure has run
//     ctx.ReportOutcome(*reply, 6, "Set polling address ok!");
//     ctx.EnableModules();
//
// and a read takes its fields by name:
//
//     const auto reply = ctx.Run(218);
//     if (!reply)
//         return;
//     ctx.ReportReadOutcome(*reply, 218, "Read low cutoff% ok!", reply->complete);
//     ctx.ShowReplyFloats(reply->fields, { { ui.EDT_SmallSignalCutoff, "cutoff", "%.3f" } });
class CommandContext {
public:
    // root holds every control of the form (the window).
    CommandContext(
        const QWidget& root, Ui::THart6Com& form, Link& link, ConnectionState& state, WindowServices& window);

    // The instrument on line: discovery, the monitor cycle, units, the fixed output, the
    // trace. Modules reach the link through it or through the door's own calls.
    InstrumentSession& Session() { return session_; }
    ConnectionState& State() { return state_; }
    Ui::THart6Com& Form() { return form_; }
    ModuleLocking& Locking() { return locking_; }
    SharedSteps& Steps() { return steps_; }
    WindowServices& Window() { return window_; }

    void Log(const QString& line);
    void Log(const std::string& line);
    void Log(const char* line);
    // The log memo the lines go to ("Clear" empties it).
    LogMemo& Memo() { return memo_; }
    void DisableModules() { locking_.DisableModules(); }
    // Enables the module controls but those whose commands the instrument on line must not
    // get (another maker's instrument): they stay disabled and say why, and the first
    // enabling for a new instrument says so in one log line.
    void EnableModules();
    // The common failure path: modules locked, port closed, "Search Comm" enabled.
    void HandleCommFailure();

    // The command run: builds the request from typed values by the command catalogue (none:
    // the fixed bytes the command always carries), empties the line when asked, runs the
    // transaction and, when it fails, takes the common failure path. The handler has checked
    // the values; one the catalogue still refuses is logged and nothing is sent. A command the
    // catalogue does not describe goes out without data, its reply holding no field. A command
    // the instrument on line must not get (InstrumentSession::Refusal) is not sent: the words
    // are logged, the modules enabled (unless "Auto Read" holds them) and nothing returned.
    RunReply Run(std::uint8_t command, Line line = Line::Prepare);
    RunReply Run(std::uint8_t command, const Fields& values, Line line = Line::Prepare, Echo echo = Echo::Shown);

    // Puts the reply's response code into words in the log; 0 when it was 0, else -1.
    int ReportOutcome(const CommandReply& reply, std::uint8_t command, std::string_view successText);
    // A read's outcome: ReportOutcome when the reply carried every field of the read
    // (complete); otherwise the response code in words, or "Reply too short!" when the reply
    // claims success without them, and -1. A read fills an edit only from a field the reply
    // carries: an error reply with the two status bytes alone leaves every edit as it was.
    int ReportReadOutcome(const CommandReply& reply, std::uint8_t command, std::string_view successText, bool complete);

    // The edit's whole number when it passes the field's checks; otherwise the refusal is
    // logged (and the modules enabled when the field says so) and nothing returned.
    std::optional<int> ReadInt(const QLineEdit* edit, const IntField& field);
    // The edit's hex number of at most maxDigits digits (ScanHexNumber); otherwise `invalid`
    // is logged and nothing returned.
    std::optional<unsigned long> ReadHex(const QLineEdit* edit, int maxDigits, const char* invalid);
    // The edit's decimal number when it passes the field's checks; otherwise the refusal is
    // logged (and the modules enabled when the field says so) and nothing returned.
    std::optional<float> ReadFloat(const QLineEdit* edit, const FloatField& field);
    // Text to a decimal integer as the toolkit converts it; on failure the standard
    // conversion error ("'x' is not a valid integer value") is shown and nothing returned.
    std::optional<int> ToInt(const QString& text);
    // Text to the nearest single-precision value; text that is not a number, or not a finite
    // float, shows the standard conversion error ("'x' is not a valid floating point value")
    // and returns nothing.
    std::optional<float> ToFloat(const QString& text);
    // ToFloat of the edit's text; an edit still showing the text ShowReplyFloats put there
    // gives the value as read, not its rounded print.
    std::optional<float> ToFloatAsRead(const QLineEdit* edit);

    // Fills display edits: float fields of a reply (each only when the reply carries it), a
    // value printed with a literal printf format, or plain text (a name from a table).
    void ShowReplyFloats(const Fields& reply, std::initializer_list<ReplyFloatField> fields);
    void Print(QLineEdit* edit, const char* fmt, ...) LW_PRINTF_FORMAT(3, 4);
    void Show(QLineEdit* edit, std::string_view text);

    // Observers of the "Auto Read" loop (not owned; they outlive the door or remove themselves).
    void AddAutoReadObserver(AutoReadObserver& observer) { autoReadObservers_.push_back(&observer); }
    void RemoveAutoReadObserver(const AutoReadObserver& observer);
    void OfferAutoReadCycle(const AutoReadCycle& cycle);
    void OfferAutoReadEnded();

    // Lets the window handle pending events (a long-running loop between its steps).
    void ProcessEvents();
    // The window is closing: loops stop at once and nothing more is sent.
    bool Closing() const;

private:
    void Refuse(const char* line, AfterRefusal after);
    // The entry's value when it passes the field's checks, in the order blank, not a number,
    // out of bounds; otherwise the refusal.
    template <class T>
    std::optional<T> CheckEntry(const QString& text, std::optional<T> value, const NumberField<T>& field);

    Ui::THart6Com& form_;
    Link& link_;
    ConnectionState& state_;
    InstrumentSession session_;
    WindowServices& window_;
    ModuleLocking locking_;
    LogMemo memo_;
    SharedSteps steps_;
    std::vector<AutoReadObserver*> autoReadObservers_;
    // The float behind the text each edit was last given by ShowReplyFloats.
    struct ValueAsRead {
        QString text;
        float value;
    };
    std::map<const QLineEdit*, ValueAsRead> valuesAsRead_;
    // The session's identification whose maker-specific controls EnableModules last set.
    std::optional<unsigned> blockedFor_;
};

} // namespace lw
