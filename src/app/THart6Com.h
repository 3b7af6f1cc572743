#pragma once

#include "ConnectionState.h"
#include "LinkEvents.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>

namespace Ui {
class THart6Com;
}

namespace lw {

class AddressModule;
class CommandContext;
class CommModule;
class DiscoveryModule;
class MonitorModule;
class DebugPage;
class Link;
class LinkSettingsPage;
class ModuleLocking;
class Platform;
class SerialPort;
class SettingsStore;

// The main window: every module's controls from one form, the connection state, module
// locking and the persisted settings. Module classes hold the handlers; this class wires them.
class THart6Com : public QWidget, public LinkEvents {
    Q_OBJECT
public:
    static constexpr int kWindowHeight = 592;

    explicit THart6Com(Platform& platform, QWidget* parent = nullptr);
    ~THart6Com() override;

    Ui::THart6Com& Form() { return *ui_; }
    // The control of that name; throws std::logic_error when there is none of that type.
    template <class T = QWidget> T* Control(const QString& name) const
    {
        T* control = findChild<T*>(name);
        if (control == nullptr)
            throw std::logic_error("no control named " + name.toStdString());
        return control;
    }

    Platform& GetPlatform() { return platform_; }
    ConnectionState& State() { return state_; }
    // The open serial port, or nullptr while the port is closed.
    SerialPort* Port() const;
    CommModule& Comm() { return *comm_; }
    Link& GetLink() { return *link_; }
    CommandContext& Context() { return *context_; }
    DiscoveryModule& Discovery() { return *discovery_; }
    MonitorModule& Monitor() { return *monitor_; }
    // The window has been asked to close: running loops stop and nothing more is sent.
    bool Closing() const { return closing_; }

    // LinkEvents: the log memo, the "Tips" question and the burst indicator.
    void Log(const std::string& line) override;
    void Log(const QString& line);
    void Log(const char* line) { Log(QString::fromUtf8(line)); }
    bool AskReconnect() override;
    void BurstModeChanged(bool on) override;

    void DisableModules();
    void EnableModules();
    void HandleCommFailure();
    void UpdateAlarmCurrentVisibility();
    // Sets the window to State().WindowWidth and applies the alarm-current row rule.
    void ApplyWindowWidth();
    // Stores the window width under "width_size".
    void WriteWindowWidth(int width);
    // Attempts per transaction cycle, as last taken from the retry-count edit.
    int RetryCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ConnectHandlers();
    // Start-up duties of the data link: the OUT-unit names into COMBO_OutUnit, and the
    // reply receiver reset with the master timers set.
    void FillOutUnits();
    void InitialiseLink();
    // The link's timers for the master role in State().PrimaryMaster.
    void SetMasterTimers();
    // Releases the link's frame trace when the window closes.
    void ReleaseFrameTrace();

    Platform& platform_;
    std::unique_ptr<Ui::THart6Com> ui_;
    ConnectionState state_;
    std::unique_ptr<Link> link_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<ModuleLocking> locking_;
    std::unique_ptr<CommModule> comm_;
    std::unique_ptr<LinkSettingsPage> linkSettings_;
    std::unique_ptr<DebugPage> debugPage_;
    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<DiscoveryModule> discovery_;
    std::unique_ptr<MonitorModule> monitor_;
    std::unique_ptr<AddressModule> address_;
    bool closing_ = false;
};

} // namespace lw
