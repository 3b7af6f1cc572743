#pragma once

#include <cstdint>
#include <string>

namespace lw {

// What the data link asks of the layer above it: the window in the program,
// recorders and scripted answers in tests.
class LinkEvents {
public:
    virtual ~LinkEvents() = default;
    // Appends one line to the log.
    virtual void Log(const std::string& line) = 0;
    // All attempts of a cycle failed: true to run another cycle.
    virtual bool AskReconnect() = 0;
    // Before that cycle, when the port has failed: close it and open it again by its name, so
    // a replugged modem or a restarted peer is found again. True when it is open again.
    virtual bool ReopenPort() { return false; }
    // The burst state taken from a reply; called only when it may have changed the indicators.
    virtual void BurstModeChanged(bool on) = 0;
    // The field-device status byte of every reply to this master (not of a reply that
    // reports a communication error instead).
    virtual void DeviceStatusReceived(std::uint8_t /*status*/) { }
    // Called between the slices of a wait for the line, so a window can handle its events while
    // a transaction runs. Whatever it does must not start another transaction.
    virtual void KeepResponsive() { }
    // Whether the waits are cut into slices for KeepResponsive at all: a front end without
    // events of its own to handle (the CLI) waits in one piece, without the wake-ups.
    virtual bool WantsToKeepResponsive() const { return false; }
};

} // namespace lw
