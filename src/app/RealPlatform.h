#pragma once

#include "Platform.h"

namespace lw {

// The program's platform: termios ports, the steady clock, ~/.config/quorixHART6.ini and
// real message boxes.
class RealPlatform final : public Platform {
public:
    std::unique_ptr<SerialPort> MakePort(const std::string& name) override;
    std::vector<PortCandidate> PortCandidates() override;
    PortProbe ProbePort(const std::string& name) override;
    Clock& GetClock() override { return clock_; }
    std::unique_ptr<QSettings> OpenSettings() override;
    void ShowOpenFailed(const QString& reason) override;
    bool AskReconnect() override;
    void ShowConversionError(const QString& message) override;
    bool AskReturnToProcess(float fixedMa) override;
    std::string WriteJournalPath() override;

private:
    SteadyClock clock_;
};

} // namespace lw
