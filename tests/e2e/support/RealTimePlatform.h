#pragma once

#include "Platform.h"
#include "PortNames.h"
#include "PosixSerialPort.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace lw::test {

// The program's platform in all but two things: the port search offers only the simulator
// links (a test never opens a real port), and the settings live in a temporary file.
// Dialogs are recorded; the reconnect question is answered with reconnectAnswer and the
// question about a fixed output with returnToProcessAnswer (both No unless set).
class RealTimePlatform : public Platform {
public:
    std::unique_ptr<SerialPort> MakePort() override { return std::make_unique<PosixSerialPort>(); }
    std::vector<std::string> PortCandidates() override
    {
        const std::string dir = SimulatorLinkDir() + "/";
        std::vector<std::string> names;
        for (const std::string& name : SerialPortCandidates())
            if (name.starts_with(dir))
                names.push_back(name);
        return names;
    }
    bool ProbePort(const std::string& name) override { return PosixSerialPort::Probe(name); }
    Clock& GetClock() override { return clock_; }
    std::unique_ptr<QSettings> OpenSettings() override
    {
        return std::make_unique<QSettings>(dir_.filePath(QStringLiteral("quorixHART6.ini")), QSettings::IniFormat);
    }
    void ShowOpenFailed() override { dialogs.push_back(kOpenFailedText); }
    bool AskReconnect() override
    {
        dialogs.push_back(kReconnectText);
        return reconnectAnswer;
    }
    void ShowConversionError(const QString& message) override { dialogs.push_back(message); }
    bool AskReturnToProcess(float fixedMa) override
    {
        dialogs.push_back(ReturnToProcessText(fixedMa));
        return returnToProcessAnswer;
    }

    std::vector<QString> dialogs;
    bool reconnectAnswer = false;
    bool returnToProcessAnswer = false;

private:
    SteadyClock clock_;
    QTemporaryDir dir_;
};

} // namespace lw::test
