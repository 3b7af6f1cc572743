#pragma once

#include "CommandContext.h"
#include "InstrumentSession.h"
#include "Module.h"

namespace lw {

// "Module4-Process Variables": the "Auto Read" loop over commands 1 and 2 (and 213 while
// the engineering page is shown, to the transmitter maker's instruments), kept responsive by
// handling window events between steps, and paced as the session says (a HART-IP gateway at
// a line's pace).
class MonitorModule : public Module {
    Q_OBJECT
public:
    explicit MonitorModule(CommandContext& ctx);
    void Connect() override;

    void BTN_AutoReadClick();
    void BTN_StopAutoReadClick();

    bool AutoReadRunning() const { return autoReadRunning_; }
    // Asks a running loop to end after its current cycle.
    void StopAutoRead() { autoReadRunning_ = false; }

private:
    // One step of a cycle: the transaction and the display of its reply. False when the
    // transaction failed (the common failure path has run).
    bool ReadPrimaryVariable();
    bool ReadCurrentAndPercent();
    bool ReadConverterValues();
    // Lets the window handle its events; false when it is closing and the loop must leave.
    bool Pause();
    // Waits, the window's events handled, until the next cycle is due (the session's pace for
    // a cycle of this many transactions begun at startMs) or the loop is stopped; false when
    // the window is closing.
    bool PaceCycle(double startMs, int transactions);
    bool EngineeringPageShown() const;

    bool autoReadRunning_ = false;
    bool inLoop_ = false; // the handler is on the stack (nested clicks see it)
    MonitorCycle read_; // what the replies of the cycle in progress carried
    AutoReadCycle cycle_; // the cycle as it is offered (the converters as soon as they are read)
};

} // namespace lw
