#pragma once

#include "ConnectionState.h"
#include "LinkEvents.h"
#include "WindowServices.h"

#include <QString>
#include <QWidget>

class QTimer;

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ui {
class THart6Com;
}

namespace lw {

class AutoReadHistory;
class CommandContext;
class CommModule;
class ConfigMenus;
class LinkSettingsPage;
class LineMonitor;
class Link;
class Module;
class MonitorModule;
class Platform;
class SerialPort;
class SettingsStore;

// The main window: the form, the connection state, the link and the persisted settings. The
// composition root: it creates the door and the modules, and each module wires its own controls.
class THart6Com : public QWidget, public LinkEvents, public WindowServices {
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

    ConnectionState& State() { return state_; }
    // The open serial port, or nullptr while the port is closed.
    SerialPort* Port() const;
    Link& GetLink() { return *link_; }
    CommandContext& Context() { return *context_; }
    MonitorModule& Monitor() { return *monitor_; }
    LineMonitor& LineMonitorWindow() { return *lineMonitor_; }
    AutoReadHistory& History() { return *history_; }

    // LinkEvents: the log memo, the "Tips" question and the burst indicator.
    void Log(const std::string& line) override;
    void Log(const QString& line);
    bool AskReconnect() override;
    bool ReopenPort() override;
    void BurstModeChanged(bool on) override;
    void DeviceStatusReceived(std::uint8_t status) override;
    // Handles the window's events while the link waits: it paints, and "Stop Read" and the close
    // box answer. Other clicks and keys are held until the transaction is over, so no command
    // starts inside the running one; so is a close asked for meanwhile.
    void KeepResponsive() override;
    bool WantsToKeepResponsive() const override { return true; }

    // WindowServices, for the handlers.
    void ApplyWindowWidth() override;
    void WriteWindowWidth(int width) override;
    bool Closing() const override { return closing_; }
    void ReturnToPortSearch() override;
    void ShowConversionError(const QString& message) override;
    void Wait(double ms) override;
    void NoInstrumentOnLine() override;
    bool AskReturnToProcess(float fixedMa) override;

    // A port name from the command line, listed and selected at start.
    void OfferPort(const QString& name);

    // Attempts per transaction cycle, as last taken from the retry-count edit.
    int RetryCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    template <class T, class... Args> T& Add(Args&&... args);
    void FormCreate();
    // Start-up duties of the data link: the OUT-unit names into COMBO_OutUnit, and the
    // reply receiver reset with the master timers set.
    void FillOutUnits();
    void InitialiseLink();
    // The menu bar above the panel and the status bar below it; the window grows by both.
    void InstallBars();
    // Once no transaction runs: the input held meanwhile, then a close asked for meanwhile.
    void AfterTransaction();
    // Starts AfterTransaction's timer when a close or input waits for it.
    void ResumeAfterTransaction();
    class InputGate;

    Platform& platform_;
    std::unique_ptr<Ui::THart6Com> ui_;
    ConnectionState state_;
    std::unique_ptr<Link> link_;
    // Goes before the link it observes.
    std::unique_ptr<LineMonitor> lineMonitor_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<CommandContext> context_;
    std::vector<std::unique_ptr<Module>> modules_;
    CommModule* comm_ = nullptr;
    LinkSettingsPage* linkSettings_ = nullptr;
    MonitorModule* monitor_ = nullptr;
    std::unique_ptr<AutoReadHistory> history_;
    // A child of the window that observes the session's transactions: it goes before the
    // members above, not with the window's other children after them.
    ConfigMenus* configMenus_ = nullptr;
    int barsHeight_ = 0;
    bool closing_ = false;
    // Event loops this window runs inside a transaction (the link's waits, the reconnect
    // question); a close asked for inside one waits for its end.
    int insideTransaction_ = 0;
    std::unique_ptr<InputGate> inputGate_;
    QTimer* afterTransaction_ = nullptr;
    bool closeAsked_ = false;
};

} // namespace lw
