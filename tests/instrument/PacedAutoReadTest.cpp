// "Auto Read" paced on virtual time: through a port that answers as fast as it is asked (a
// HART-IP gateway) one cycle at most every line-cycle time or poll period, waiting asleep;
// on a line, the line's own pace.
#include "CommandContext.h"
#include "InstrumentSession.h"
#include "InstrumentWindow.h"
#include "MonitorModule.h"

#include <QTimer>

namespace lw::test {
namespace {

// The simulated instrument behind a port with a reply time-out of its own, as a gateway's.
class GatewayPort : public ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;
    PortTiming Timing() const override { return PortTiming::ReplyTimeout(3000.0); }
};

class PacedAutoReadTest : public InstrumentWindowTest {
protected:
    // Auto Read until the instrument has received `requests` requests from now on; the start
    // times of the command 1 requests, one per cycle.
    std::vector<double> CycleStarts(int requests)
    {
        instrument->ClearWrites();
        int received = 0;
        instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
            if (!e.outgoing && ++received == requests)
                QTimer::singleShot(0, window.get(), [this] { window->Monitor().StopAutoRead(); });
        };
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = {};
        std::vector<double> starts;
        for (const auto& request : instrument->Requests())
            if (request.command == 1)
                starts.push_back(request.startMs);
        return starts;
    }
};

TEST_F(PacedAutoReadTest, CyclesKeepTheirPaceAndTheLoopWaitsAsleep)
{
    struct Case {
        const char* what;
        bool gateway;
        double pollPeriodMs;
        double leastGapMs; // between the starts of two cycles; 0: not paced at all
    };
    const Case cases[] = {
        { "gateway, line pace", true, 0, 2 * kLineTransactionMs },
        { "gateway, longer poll period", true, 5000, 5000 },
        { "line, poll period", false, 3000, 3000 },
        { "line, its own pace", false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWindow();
        if (c.gateway)
            platform.portFactory = [this] { return std::make_unique<GatewayPort>(*instrument); };
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        window->Context().Session().SetPollPeriodMs(c.pollPeriodMs);
        platform.waitedMs = 0;

        const auto starts = CycleStarts(10);
        ASSERT_GE(starts.size(), 5u);
        // A cycle's pace counts from its start, before the line is free for its first request:
        // the first cycle, which begins by emptying the line, sends later into its period than
        // the rest, so its gap to the second is left out.
        for (std::size_t i = 2; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], c.leastGapMs - 1e-6) << i;
        if (c.leastGapMs > 0) {
            EXPECT_GE(starts.back() - starts.front(), static_cast<double>(starts.size() - 2) * c.leastGapMs);
        }
        // Paced cycles wait asleep; the line's own pace never waits.
        EXPECT_EQ(platform.waitedMs > 0, c.leastGapMs > 0);
        EXPECT_FALSE(window->Monitor().AutoReadRunning());
        EXPECT_TRUE(ui().BTN_AutoRead->isEnabled());
        window.reset();
    }
}

} // namespace
} // namespace lw::test
