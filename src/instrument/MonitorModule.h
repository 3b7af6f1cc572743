#pragma once

#include <QObject>

namespace lw {

class CommandContext;

// "Module4-Process Variables": the "Auto Read" loop over commands 1 and 2 (and 213 while
// the engineering page is shown), kept responsive by handling window events between steps.
class MonitorModule : public QObject {
    Q_OBJECT
public:
    explicit MonitorModule(CommandContext& ctx);

    void BTN_AutoReadClick();
    void BTN_StopAutoReadClick();

    bool AutoReadRunning() const { return autoReadRunning_; }
    // Asks a running loop to end after its current cycle.
    void StopAutoRead() { autoReadRunning_ = false; }

private:
    CommandContext& ctx_;
    bool autoReadRunning_ = false;
};

} // namespace lw
