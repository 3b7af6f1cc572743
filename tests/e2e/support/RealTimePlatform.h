#pragma once

#include "Platform.h"
#include "PortDiscovery.h"
#include "PortFactory.h"
#include "PortNames.h"
#include "PosixSerialPort.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {

// The program's platform in all but two things (its ports come from the program's own factory):
// the port search never opens a real port (it
// arranges this machine's ports as the program does, USB adapters left out, and takes every
// one but a simulator link to open, the worst case for the choice), and the settings live in
// a temporary file.
// Dialogs are recorded; the reconnect question is answered with reconnectAnswer (after
// onReconnectQuestion, when set, has run) and the question about a fixed output with
// returnToProcessAnswer (both No unless set).
class RealTimePlatform : public Platform {
public:
    std::unique_ptr<SerialPort> MakePort(const std::string& name) override { return MakePortFor(name, clock_); }
    std::vector<PortCandidate> PortCandidates() override
    {
        std::vector<TtyDevice> devices = ListTtyDevices();
        std::erase_if(devices, [](const TtyDevice& d) { return d.usb.has_value(); });
        return ArrangePortCandidates(devices, SimulatorLinks());
    }
    PortProbe ProbePort(const std::string& name) override
    {
        if (!name.starts_with(SimulatorLinkDir() + "/"))
            return PortProbe::Opens;
        return PosixSerialPort::Probe(name) ? PortProbe::Opens : PortProbe::Fails;
    }
    Clock& GetClock() override { return clock_; }
    std::unique_ptr<QSettings> OpenSettings() override
    {
        return std::make_unique<QSettings>(dir_.filePath(QStringLiteral("quorixHART6.ini")), QSettings::IniFormat);
    }
    void ShowOpenFailed(const QString&) override { dialogs.push_back(kOpenFailedText); }
    bool AskReconnect() override
    {
        dialogs.push_back(kReconnectText);
        if (onReconnectQuestion)
            onReconnectQuestion();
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
    std::function<void()> onReconnectQuestion;
    bool returnToProcessAnswer = false;

private:
    SteadyClock clock_;
    QTemporaryDir dir_;
};

} // namespace lw::test
