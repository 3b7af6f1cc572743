#pragma once

#include "Platform.h"
#include "VirtualPort.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lw::test {

// The window's platform in tests: virtual ports on a virtual clock, a settings file in a
// temporary folder, a scripted port search and scripted dialog answers. Every dialog shown
// is recorded.
class TestPlatform : public Platform {
public:
    // What happened to the ports the window made, in order.
    struct PortEvent {
        enum Kind { Open, Close } kind;
        std::string name; // the name passed to Open
        bool rts = false; // RTS as the call found it
    };

    // A VirtualPort that reports its opens and closes to the platform.
    class Port : public VirtualPort {
    public:
        Port(TestPlatform& platform)
            : VirtualPort(platform.clock)
            , platform_(platform)
        {
        }
        using VirtualPort::Open;
        bool Open(const std::string& name, const PortOptions& options) override
        {
            platform_.portEvents.push_back({ PortEvent::Open, name, Rts() });
            name_ = name;
            return VirtualPort::Open(name, options);
        }
        std::string OpenError() const override { return IsOpen() ? std::string() : platform_.openError; }
        void Close() override
        {
            platform_.portEvents.push_back({ PortEvent::Close, name_, Rts() });
            VirtualPort::Close();
        }

    private:
        TestPlatform& platform_;
        std::string name_;
    };

    VirtualClock clock;
    // The port search: names offered in order (with a description and other names where
    // `details` has them), those a probe can open and those another program holds.
    std::vector<std::string> candidates;
    std::map<std::string, PortCandidate> details;
    std::set<std::string> openable;
    std::set<std::string> busy;
    std::vector<std::string> probed;
    // Ports made from now on fail to open, giving this reason.
    bool portOpenFails = false;
    std::string openError;
    // Replaces the port the window gets (e.g. a simulated instrument).
    std::function<std::unique_ptr<SerialPort>()> portFactory;
    std::vector<PortEvent> portEvents;
    Port* lastPort = nullptr; // valid while the window holds it

    // Dialogs shown, as "caption|text", and the answers to the reconnect question and to the
    // question whether to return a fixed output to the process value (No once a script runs
    // out).
    std::vector<QString> dialogs;
    std::deque<bool> reconnectAnswers;
    std::deque<bool> returnToProcessAnswers;

    TestPlatform()
        : iniPath_(dir_.filePath(QStringLiteral("quorixHART6.ini")))
    {
    }

    std::unique_ptr<SerialPort> MakePort(const std::string& /*name*/) override
    {
        if (portFactory)
            return portFactory();
        auto port = std::make_unique<Port>(*this);
        port->SetOpenFails(portOpenFails);
        lastPort = port.get();
        return port;
    }
    std::vector<PortCandidate> PortCandidates() override
    {
        std::vector<PortCandidate> found;
        for (const std::string& name : candidates)
            found.push_back(details.count(name) != 0 ? details.at(name) : PortCandidate { name, {}, {} });
        return found;
    }
    PortProbe ProbePort(const std::string& name) override
    {
        probed.push_back(name);
        return openable.count(name) != 0 ? PortProbe::Opens
            : busy.count(name) != 0      ? PortProbe::Busy
                                         : PortProbe::Fails;
    }
    Clock& GetClock() override { return clock; }
    // Time passes on the virtual clock alone.
    void Wait(double ms) override
    {
        clock.Advance(ms);
        waitedMs += ms;
    }
    double waitedMs = 0; // all the waits so far
    std::unique_ptr<QSettings> OpenSettings() override
    {
        ++settingsOpened;
        return std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    }
    void ShowOpenFailed(const QString& reason) override
    {
        dialogs.push_back(kTipsCaption + u'|' + kOpenFailedText);
        openFailureReasons.push_back(reason);
    }
    // The reason each open-failure box showed under its text.
    std::vector<QString> openFailureReasons;
    bool AskReconnect() override
    {
        dialogs.push_back(kTipsCaption + u'|' + kReconnectText);
        return Answer(reconnectAnswers);
    }
    bool AskReturnToProcess(float fixedMa) override
    {
        dialogs.push_back(kTipsCaption + u'|' + ReturnToProcessText(fixedMa));
        return Answer(returnToProcessAnswers);
    }
    void ShowConversionError(const QString& message) override { dialogs.push_back(QStringLiteral("Error|") + message); }
    // No journal unless a test names one.
    std::string journalPath;
    std::string WriteJournalPath() override { return journalPath; }

    // Seeds a value of section "ComX" before the window starts.
    void Store(const QString& name, const QVariant& value)
    {
        QSettings(iniPath_, QSettings::IniFormat).setValue(QStringLiteral("ComX/") + name, value);
    }
    // A stored value of section "ComX" (invalid when absent).
    QVariant Stored(const QString& name) const
    {
        return QSettings(iniPath_, QSettings::IniFormat).value(QStringLiteral("ComX/") + name);
    }
    // The settings file as bytes (empty when it does not exist).
    QByteArray SettingsFile() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const QString& SettingsPath() const { return iniPath_; }

    int settingsOpened = 0;

private:
    static bool Answer(std::deque<bool>& script)
    {
        if (script.empty())
            return false;
        const bool answer = script.front();
        script.pop_front();
        return answer;
    }

    QTemporaryDir dir_;
    QString iniPath_;
};

} // namespace lw::test
