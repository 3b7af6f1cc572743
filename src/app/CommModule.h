#pragma once

#include "Module.h"

#include <functional>
#include <memory>
#include <string>

class QString;
class QWidget;

namespace lw {

class CommandContext;
class Platform;
class SerialPort;

// "Module1-Comm Setting": the port search, "Open Comm"/"Close Comm", the log's "Clear" and
// "Exit". Holds the one open serial port of the program.
class CommModule : public Module {
    Q_OBJECT
public:
    CommModule(CommandContext& ctx, Platform& platform, QWidget& window);
    ~CommModule() override;
    void Connect() override;

    void BTN_FindComClick();
    void BTN_OpenComClick();
    void ClearBtnClick();
    void QuitBtnClick();

    // A port name given at start: listed and selected as a found port would be, so "Open
    // Comm" can open it at once; a later search tries it first.
    void OfferPort(const QString& name);

    // 0 when the port is open with the line settings, -1 otherwise (the port is then held
    // until ClosePort releases it).
    int OpenPort(const std::string& name);
    // Drops RTS and releases the port; harmless when none is held.
    void ClosePort();
    // The port closed, "Open Comm" on its button and "Search Comm" enabled: the end of the
    // common failure path. When no port was open (a Read or Write clicked after "Close Comm"),
    // the log says why nothing was sent and "Open Comm" stays enabled for the port chosen.
    void ReturnToPortSearch();

    // The open port, or nullptr.
    SerialPort* Port() const;
    // Closes the failed port and opens it again by the same name, the modules left as they
    // are; true when it is open again. When it is not, no port is held, and the transaction
    // that asked takes the failure path.
    bool ReopenPort();

private:
    // The port list filled: its first name selected, the list and "Open Comm" enabled.
    void ShowFirstPort();
    // The list's tooltip: the description of the port shown, as its item has in the list.
    void DescribeShownPort();
    // The reason the port would not open, in the log and on stderr; the line is returned.
    std::string ReportOpenFailure();
    // Runs `call` now on the window's thread, or queued to it from another (a port's keeper).
    void OnWindowThread(std::function<void()> call);

    Platform& platform_;
    QWidget& window_;
    std::unique_ptr<SerialPort> port_;
    std::string portName_;
    std::string offeredPort_;
    // No port opened since the start or "Close Comm": a command then fails for want of one,
    // and the port controls stay as they were.
    bool closedByUser_ = true;
};

} // namespace lw
