#pragma once

#include <QObject>

#include <memory>
#include <string>

class QWidget;

namespace Ui {
class THart6Com;
}

namespace lw {

class Link;
class ModuleLocking;
class Platform;
class SerialPort;

// "Module1-Comm Setting": the port search, "Open Comm"/"Close Comm", the log's "Clear" and
// "Exit". Holds the one open serial port of the program.
class CommModule : public QObject {
    Q_OBJECT
public:
    CommModule(Ui::THart6Com& ui, Platform& platform, ModuleLocking& locking, Link& link, QWidget& window);
    ~CommModule() override;

    void BTN_FindComClick();
    void BTN_OpenComClick();
    void ClearBtnClick();
    void QuitBtnClick();

    // 0 when the port is open with the line settings, -1 otherwise (the port is then held
    // until ClosePort releases it).
    int OpenPort(const std::string& name);
    // Drops RTS and releases the port; harmless when none is held.
    void ClosePort();
    // The common path after a failed transaction: port closed, modules locked, search again.
    void HandleCommFailure();

    // The open port, or nullptr.
    SerialPort* Port() const;

private:
    Ui::THart6Com& ui_;
    Platform& platform_;
    ModuleLocking& locking_;
    Link& link_;
    QWidget& window_;
    std::unique_ptr<SerialPort> port_;
    std::string portName_;
};

} // namespace lw
