// "Auto Read": the monitoring loop on a simulated transmitter, driven through the window's
// own event handling between the loop's steps.
#include "CommandContext.h"
#include "ForeignInstrument.h"
#include "InstrumentWindow.h"
#include "ModuleLocking.h"
#include "MonitorModule.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace lw::test {
namespace {

class MonitorTest : public InstrumentWindowTest {
protected:
    // The window connected to the instrument, with the request log cleared.
    void StartConnected()
    {
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        instrument->ClearWrites();
        received_ = 0;
        instrument->Line().onTrace = [this](const TransmitterLine::TraceEvent& e) {
            if (!e.outgoing)
                OnRequest();
        };
    }

    // Runs `action` in the window's event handling once the instrument has received its
    // n-th request from now on (1-based): a click made while that transaction was running.
    void AtRequest(int n, std::function<void()> action) { actions_[n].push_back(std::move(action)); }

    void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    void ShowEngineeringPage()
    {
        ui().PasswordEdt->setText(QStringLiteral("63846384"));
        Click(ui().Button2);
    }
    QWidget* Control(const char* name) const { return window->Control(QString::fromLatin1(name)); }
    static bool In(std::span<const char* const> names, const char* name)
    {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return std::string_view(n) == name; });
    }

    // After a failure: port closed, every module control locked but "Search Comm".
    void ExpectPortClosedState()
    {
        EXPECT_FALSE(instrument->IsOpen());
        EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
        for (const char* name : ModuleLocking::LockedNames())
            EXPECT_EQ(Control(name)->isEnabled(), std::string_view(name) == "BTN_FindCom") << name;
    }

private:
    void OnRequest()
    {
        ++received_;
        // A loop that misses its stop would run for ever; end it and let the test fail.
        if (received_ == 60)
            AtRequest(received_, [this] { window->Monitor().StopAutoRead(); });
        for (auto& action : actions_[received_])
            QTimer::singleShot(0, window.get(), action);
    }

    int received_ = 0;
    std::map<int, std::vector<std::function<void()>>> actions_;
};

// Another maker's flow device: its PV shows in its own unit, and the log stays quiet.
TEST_F(MonitorTest, AFlowDeviceShowsItsPvInItsOwnUnit)
{
    config = ForeignFlowConfig(config);
    StartConnected();
    const auto logBefore = MessageLines().size();
    AtRequest(3, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2, 1, 2 }));
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+1.2500e+03"));
    EXPECT_EQ(ui().EDT_PVUnit->text(), QStringLiteral("kg/h"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+50.000"));
    EXPECT_EQ(MessageLines().size(), logBefore);
}

TEST_F(MonitorTest, StopDuringCommandOneFinishesTheCycleAndUnlocksTheModules)
{
    config.pressure = 1.5; // kPa, the instrument's unit
    StartConnected();
    instrument->State().upperRange = 3.0; // 1.5 of 0..3: 50 %, 12 mA
    ui().BTN_SetDamp->setEnabled(true); // as after an edit of the damping
    const auto logBefore = MessageLines().size();

    AtRequest(1, [this] {
        EXPECT_TRUE(window->Monitor().AutoReadRunning());
        EXPECT_TRUE(ui().BTN_StopAutoRead->isEnabled());
        EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
        EXPECT_FALSE(ui().BTN_ReadDamp->isEnabled());
        // A second loop must not start inside the first one.
        window->Monitor().BTN_AutoReadClick();
    });
    AtRequest(3, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2, 1, 2 }));
    for (const auto& r : instrument->Requests()) {
        EXPECT_TRUE(r.longFrame);
        EXPECT_TRUE(r.data.empty());
    }
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+1.5000e+00"));
    EXPECT_EQ(ui().EDT_PVUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+12.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+50.000"));
    EXPECT_FALSE(window->Monitor().AutoReadRunning());
    // Nothing but request echoes in the log.
    EXPECT_EQ(MessageLines().size(), logBefore);
    for (const char* name : ModuleLocking::LockedNames())
        EXPECT_EQ(Control(name)->isEnabled(), !In(ModuleLocking::KeptDisabledNames(), name)) << name;
    EXPECT_TRUE(instrument->IsOpen());

    // The loop can be started again.
    instrument->ClearWrites();
    AtRequest(6, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);
    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2 }));
}

TEST_F(MonitorTest, ConverterReadingsFromThePageBeingShownOn)
{
    // Raw counts (8000 + 48000 * fraction of the sensor span) * 256: the DP value travels as
    // the bytes 00 00 80 43, i.e. 256.0 least significant byte first.
    config.sensorLowerLimit = 0.0;
    config.sensorUpperLimit = 48000.0;
    config.pressure = -7999.0;
    StartConnected();

    AtRequest(1, [this] { ShowEngineeringPage(); });
    AtRequest(4, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2, 213, 1, 2, 213 }));
    EXPECT_EQ(instrument->Requests().at(2).data, (std::vector<std::uint8_t> { 0x01 }));
    EXPECT_EQ(ui().DPValueEdt->text(), QStringLiteral("1.0"));
    EXPECT_EQ(ui().T2ValueEdt->text(), QStringLiteral("30150.0"));
    EXPECT_EQ(ui().T1ValueEdt->text(), QStringLiteral("30210.0"));
    EXPECT_EQ(ui().TSValueEdt->text(), QStringLiteral("25000.0"));
    EXPECT_EQ(ui().APValueEdt->text(), QStringLiteral("25331.2"));

    // Hidden again: commands 1 and 2 only.
    instrument->ClearWrites();
    ui().PasswordEdt->clear();
    Click(ui().Button2);
    AtRequest(9, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);
    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2, 1, 2 }));
}

TEST_F(MonitorTest, UnitOutsideThePressureTableEmptiesValueAndUnit)
{
    StartConnected();
    instrument->State().pvUnit = 32; // degrees Celsius
    ui().EDT_PrimaryVarible->setText(QStringLiteral("+2.0000e+01"));
    ui().EDT_PVUnit->setText(QStringLiteral("kPa"));
    AtRequest(1, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QString());
    EXPECT_EQ(ui().EDT_PVUnit->text(), QString());
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000")); // 25 kPa of 0..100
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+25.000"));
}

TEST_F(MonitorTest, FailedTransactionEndsTheLoopWithThePortClosed)
{
    struct Case {
        int silentRequest; // the first request left without a reply, counted from the start
        bool pageShown;
        std::vector<int> commands; // three attempts of the failing one, then nothing
    };
    const Case cases[] = {
        { 1, false, { 1, 1, 1 } },
        { 4, false, { 1, 2, 1, 2, 2, 2 } },
        { 3, true, { 1, 2, 213, 213, 213 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentRequest);
        platform.dialogs.clear();
        window.reset(); // before the instrument its port forwards to
        StartConnected();
        if (c.pageShown)
            ShowEngineeringPage();
        // Injected as the request arrives, before the instrument answers it.
        instrument->Line().onTrace = [this, n = 0, c](const TransmitterLine::TraceEvent& e) mutable {
            if (!e.outgoing && ++n == c.silentRequest)
                instrument->InjectFault(FaultKind::Silence);
        };
        Click(ui().BTN_AutoRead);

        EXPECT_EQ(instrument->Commands(), c.commands);
        EXPECT_EQ(platform.dialogs, (std::vector<QString> { kTipsCaption + u'|' + kReconnectText }));
        EXPECT_FALSE(window->State().Connected);
        EXPECT_FALSE(window->Monitor().AutoReadRunning());
        ExpectPortClosedState();
    }
}

TEST_F(MonitorTest, ConnectionLostDuringTheLastCycleClosesThePort)
{
    StartConnected();
    AtRequest(2, [this] {
        Click(ui().BTN_StopAutoRead);
        window->State().Connected = false;
    });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(platform.dialogs.empty());
    ExpectPortClosedState();
}

// The calibration flow: the output fixed at 4 mA, "Auto Read" watching it, a D/A trim pressed
// meanwhile. The trim goes out between the loop's steps and leaves the locking to the loop:
// "Stop Read" still ends it, and nothing else is unlocked until it has.
TEST_F(MonitorTest, DacTrimDuringTheLoopLeavesItStoppable)
{
    StartConnected();
    ui().EDT_DataCurrent2->setText(QStringLiteral("4"));
    Click(ui().BTN_FixCurrent);
    ASSERT_TRUE(ui().BTN_DACZero->isEnabled());
    ui().EDT_LoopCurrent->setText(QStringLiteral("4.012"));
    ui().Memo1->clear();
    instrument->ClearWrites();
    // Request 1 was the output fixed; the loop's first command 1 is request 2.
    AtRequest(2, [this] { Click(ui().BTN_DACZero); });
    AtRequest(5, [this] {
        EXPECT_TRUE(window->Monitor().AutoReadRunning());
        EXPECT_TRUE(ui().BTN_StopAutoRead->isEnabled());
        for (const char* name : ModuleLocking::LockedNames())
            EXPECT_FALSE(Control(name)->isEnabled() && std::string_view(name) != "BTN_StopAutoRead") << name;
        Click(ui().BTN_StopAutoRead);
    });
    Click(ui().BTN_AutoRead);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 45, 2, 1, 2 }));
    EXPECT_FLOAT_EQ(instrument->State().dacZeroReadingMa, 4.012f);
    EXPECT_TRUE(MessageLines().contains(QStringLiteral("4mA D/A trim succeed!")));
    EXPECT_FALSE(window->Monitor().AutoReadRunning());
    for (const char* name : ModuleLocking::LockedNames())
        EXPECT_EQ(Control(name)->isEnabled(), !In(ModuleLocking::KeptDisabledNames(), name)) << name;
}

// Error replies without data during "Auto Read": the values shown stay, and the cycle is not
// offered to the trend.
TEST_F(MonitorTest, ErrorRepliesWithoutDataLeaveTheValuesShown)
{
    config.pressure = 1.5;
    StartConnected();
    instrument->State().upperRange = 3.0;
    int offered = 0;
    struct Count : AutoReadObserver {
        int& n;
        explicit Count(int& count)
            : n(count)
        {
        }
        void CycleCompleted(const AutoReadCycle&) override { ++n; }
    } count { offered };
    window->Context().AddAutoReadObserver(count);
    AtRequest(2, [this] { instrument->State().refusedCommands = { { 1, 64 }, { 2, 64 } }; });
    AtRequest(4, [this] { Click(ui().BTN_StopAutoRead); });
    Click(ui().BTN_AutoRead);
    window->Context().RemoveAutoReadObserver(count);

    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2, 1, 2 }));
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+1.5000e+00"));
    EXPECT_EQ(ui().EDT_PVUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+12.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+50.000"));
}

TEST_F(MonitorTest, ExitDuringTheLoopEndsItWithoutAnotherRequest)
{
    StartConnected();
    AtRequest(2, [this] { Click(ui().QuitBtn); });
    Click(ui().BTN_AutoRead);

    EXPECT_TRUE(window->Closing());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(instrument->Commands(), (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(window->Monitor().AutoReadRunning());
    // The modules are left as the loop had them: nothing after the close touched them.
    EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
    EXPECT_TRUE(ui().BTN_StopAutoRead->isEnabled());
    EXPECT_TRUE(platform.dialogs.empty());
}

} // namespace
} // namespace lw::test
