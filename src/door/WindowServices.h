#pragma once

class QString;

namespace lw {

// What the handlers need of the window beyond its form and the link; the window implements it
// (tests may too). The door reaches the window through nothing else.
class WindowServices {
public:
    // Sets the window to State().WindowWidth and applies the alarm-current row rule.
    virtual void ApplyWindowWidth() = 0;
    // Stores the window width for the next run.
    virtual void WriteWindowWidth(int width) = 0;
    // The window has been asked to close: running loops stop and nothing more is sent.
    virtual bool Closing() const = 0;
    // The port closed, "Open Comm" on its button and "Search Comm" enabled: the user starts
    // again with the port search.
    virtual void ReturnToPortSearch() = 0;
    // The standard conversion error dialog, e.g. "'abc' is not a valid integer value".
    virtual void ShowConversionError(const QString& message) = 0;
    // The instrument is no longer on line (the port closed, the link failed, or a search or
    // connect begins): the status bar says so until the next reply.
    virtual void NoInstrumentOnLine() = 0;
    // Asks whether to return the output, fixed at fixedMa, to the process value; true for Yes.
    virtual bool AskReturnToProcess(float fixedMa) = 0;
    // Lets ms pass, the window's events handled meanwhile, without spinning.
    virtual void Wait(double ms) = 0;

protected:
    ~WindowServices() = default;
};

} // namespace lw
