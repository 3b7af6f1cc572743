#pragma once

#include "Clock.h"
#include "SerialPort.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace lw {

// What opening a port for a moment found: it opens, another program holds it, or it fails
// for another reason (absent, no permission, not a terminal).
enum class PortProbe { Opens, Busy, Fails };

// Everything the window needs from the operating system: serial ports, the clock, the
// per-user settings store and the modal dialogs. The program passes RealPlatform; tests
// pass virtual ports, a virtual clock, a temporary store and scripted answers.
class Platform {
public:
    virtual ~Platform() = default;

    // A new, closed port of the kind the name calls for (a serial device or a HART-IP session).
    virtual std::unique_ptr<SerialPort> MakePort(const std::string& name) = 0;
    // The ports "Search Comm" probes, in order.
    virtual std::vector<PortCandidate> PortCandidates() = 0;
    // Opens the named port exclusively without changing its settings and closes it again.
    virtual PortProbe ProbePort(const std::string& name) = 0;
    virtual Clock& GetClock() = 0;
    // The store "quorixHART6", opened for one read or write and released right after.
    virtual std::unique_ptr<QSettings> OpenSettings() = 0;

    // "Tips": "Comm port open failed, please confirm the serial port again!" (OK), the reason
    // ("Cannot open …: busy: held by another program") under it.
    virtual void ShowOpenFailed(const QString& reason) = 0;
    // "Tips": "Communication is dowm, whether to reconnect?" (Yes/No); true for Yes.
    virtual bool AskReconnect() = 0;
    // The standard conversion error, e.g. "'abc' is not a valid integer value".
    virtual void ShowConversionError(const QString& message) = 0;
    // "Tips": ReturnToProcessText(fixedMa) (Yes/No); true for Yes.
    virtual bool AskReturnToProcess(float fixedMa) = 0;
    // The journal every write is appended to; empty for none (a platform that keeps nothing).
    virtual std::string WriteJournalPath() { return {}; }
    // Lets ms pass on the platform's clock, the window's events handled meanwhile; it sleeps in
    // the event loop, never spins.
    virtual void Wait(double ms);
};

// Dialog texts shared by the real and the test platforms.
inline const QString kTipsCaption = QStringLiteral("Tips");
inline const QString kOpenFailedText = QStringLiteral("Comm port open failed, please confirm the serial port again!");
inline const QString kReconnectText = QStringLiteral("Communication is dowm, whether to reconnect?");
// Asked before the port closes while this tool holds the loop current fixed.
inline QString ReturnToProcessText(float fixedMa)
{
    return QStringLiteral("The loop current is fixed at %1 mA. Return the output to the process value first?")
        .arg(static_cast<double>(fixedMa), 0, 'f', 3);
}

} // namespace lw
