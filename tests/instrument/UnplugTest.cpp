// A modem pulled out while Auto Read waits for a reply: from then on the port's descriptor
// fails every call as the driver does (EIO), and the window must end up in the port-closed
// state after one question, without spinning or hanging.
#include "InstrumentWindow.h"
#include "ModuleLocking.h"
#include "MonitorModule.h"

#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

namespace lw::test {
namespace {

// The simulated instrument until Unplug(); then every call fails like a descriptor that
// answers EIO, and a wait blocks for its time on the virtual clock (nothing arrives).
class UnpluggablePort : public ForwardingPort {
public:
    UnpluggablePort(SimulatedPort& target, VirtualClock& clock, int& deadWaits)
        : ForwardingPort(target)
        , clock_(clock)
        , deadWaits_(deadWaits)
    {
    }
    void Unplug() { unplugged_ = true; }
    bool Failed() const override { return unplugged_; }
    // Opening fails as for a modem not plugged in again (yet).
    bool failOpen = false;
    using ForwardingPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override
    {
        return !failOpen && ForwardingPort::Open(name, options);
    }
    std::string OpenError() const override { return failOpen ? "no such device" : std::string(); }
    bool QueryStatus(PortStatus& status) override { return !unplugged_ && ForwardingPort::QueryStatus(status); }
    bool ReadByte(std::uint8_t& byte) override { return !unplugged_ && ForwardingPort::ReadByte(byte); }
    int Write(const std::uint8_t* data, std::size_t count) override
    {
        return unplugged_ ? -1 : ForwardingPort::Write(data, count);
    }
    void PurgeReceive() override
    {
        if (!unplugged_)
            ForwardingPort::PurgeReceive();
    }
    bool WaitReadable(double timeoutMs) override
    {
        if (!unplugged_)
            return ForwardingPort::WaitReadable(timeoutMs);
        ++deadWaits_;
        clock_.Advance(timeoutMs);
        return false;
    }

private:
    VirtualClock& clock_;
    int& deadWaits_;
    bool unplugged_ = false;
};

class UnplugTest : public InstrumentWindowTest { };

TEST_F(UnplugTest, PortFailingWithEioDuringAutoReadAsksOnceAndLocks)
{
    StartWindow();
    UnpluggablePort* port = nullptr; // owned by the window while its port is open
    int deadWaits = 0;
    platform.portFactory = [&] {
        auto p = std::make_unique<UnpluggablePort>(*instrument, platform.clock, deadWaits);
        port = p.get();
        return p;
    };
    OpenAndClick(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);
    ASSERT_NE(port, nullptr);
    int requests = 0;
    instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
        if (!e.outgoing && ++requests == 3)
            port->Unplug(); // the third request went out; its reply never comes in
    };
    QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);

    EXPECT_EQ(platform.dialogs, (std::vector<QString> { kTipsCaption + u'|' + kReconnectText }));
    EXPECT_FALSE(window->State().Connected);
    EXPECT_FALSE(window->Monitor().AutoReadRunning());
    EXPECT_FALSE(instrument->IsOpen());
    EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
    for (const char* name : ModuleLocking::LockedNames())
        EXPECT_EQ(window->Control(QString::fromLatin1(name))->isEnabled(), std::string_view(name) == "BTN_FindCom")
            << name;
    EXPECT_LT(deadWaits, 100) << "waits on a dead port block; they do not spin";
}

// "Yes" to the question after the port failed opens it again by its name before the next
// attempt: a modem plugged in again lets the loop go on; one still missing ends in the failure
// path with the reason in the log.
class ReopenTest : public InstrumentWindowTest, public testing::WithParamInterface<bool> { };

TEST_P(ReopenTest, YesOpensAFailedPortAgainBeforeRetrying)
{
    const bool pluggedInAgain = GetParam();
    {
        StartWindow();
        std::vector<UnpluggablePort*> ports; // owned by the window while open
        int deadWaits = 0;
        platform.portFactory = [&] {
            auto p = std::make_unique<UnpluggablePort>(*instrument, platform.clock, deadWaits);
            p->failOpen = !ports.empty() && !pluggedInAgain;
            ports.push_back(p.get());
            return p;
        };
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        platform.reconnectAnswers = { true };
        int requests = 0;
        instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
            if (e.outgoing)
                return;
            if (++requests == 3)
                ports.front()->Unplug();
            if (requests == 8)
                QTimer::singleShot(0, window.get(), [this] { window->Monitor().StopAutoRead(); });
        };
        ui().Memo1->clear();
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = nullptr;

        EXPECT_EQ(platform.dialogs, (std::vector<QString> { kTipsCaption + u'|' + kReconnectText }));
        EXPECT_EQ(ports.size(), 2u) << "opened again once";
        EXPECT_FALSE(window->Monitor().AutoReadRunning());
        const QString log = ui().Memo1->toPlainText();
        if (pluggedInAgain) {
            EXPECT_GE(requests, 8);
            EXPECT_TRUE(log.contains(QStringLiteral(" opened again")));
            EXPECT_TRUE(window->State().Connected);
            EXPECT_EQ(window->Port(), ports.back());
            EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral(": no such device")));
            EXPECT_EQ(window->Port(), nullptr);
            EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
            EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
        }
        EXPECT_LT(deadWaits, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Modem, ReopenTest, testing::Values(true, false),
    [](const auto& tc) { return std::string(tc.param ? "PluggedInAgain" : "StillMissing"); });

} // namespace
} // namespace lw::test
