// The window while a transaction waits for a silent instrument: it handles its events, "Stop
// Read" is taken at once, and a click on another module or a close request waits for the end
// of the transaction instead of starting a command inside it.
#include "InstrumentWindow.h"
#include "MonitorModule.h"
#include "TransmitterLine.h"

#include <QTimer>

#include <vector>

namespace lw::test {
namespace {

class ResponsiveTest : public InstrumentWindowTest { };

TEST_F(ResponsiveTest, StopReadIsTakenAtOnceAndOtherInputWaitsForTheTransaction)
{
    const struct {
        const char* name;
        bool close;
        std::vector<int> commands; // after the output was fixed
    } cases[] = {
        // The held click runs between the loop's steps, as it would have waited in the queue;
        // the cycle finishes and the loop ends.
        { "stop", false, { 1, 1, 1, 45, 2 } },
        // The close comes after the held click: the fixed output is offered back to the process
        // (command 40), then the window closes and the loop leaves without another request.
        { "stop and close", true, { 1, 1, 1, 45, 40 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        ui().EDT_DataCurrent2->setText(QStringLiteral("4"));
        QTest::mouseClick(ui().BTN_FixCurrent, Qt::LeftButton);
        ui().EDT_LoopCurrent->setText(QStringLiteral("4.012"));
        platform.returnToProcessAnswers = { true };
        instrument->ClearWrites();
        // The first two attempts of the first command 1 get no answer: a long transaction.
        instrument->Line().InjectFault(FaultKind::Silence, 2);

        struct {
            bool ran = false;
            std::size_t dialogs = 0;
            std::size_t requests = 0;
            bool stopEnabled = true;
            bool running = true;
            bool visible = false;
        } during;
        instrument->Line().onTrace = [&](const TransmitterLine::TraceEvent& e) {
            if (e.outgoing || instrument->Commands().size() != 1)
                return;
            QTimer::singleShot(0, window.get(), [&] {
                during.ran = true;
                QTest::mouseClick(ui().BTN_DACZero, Qt::LeftButton);
                QTest::mouseClick(ui().BTN_StopAutoRead, Qt::LeftButton);
                if (c.close)
                    window->close();
                during.dialogs = platform.dialogs.size();
                during.requests = instrument->Commands().size();
                during.stopEnabled = ui().BTN_StopAutoRead->isEnabled();
                during.running = window->Monitor().AutoReadRunning();
                during.visible = window->isVisible();
            });
        };
        const auto dialogsBefore = platform.dialogs.size();
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = nullptr;

        // Handled inside the first attempt: no attempt had failed for good yet, nothing else was
        // sent, Stop Read took effect and the window stayed.
        ASSERT_TRUE(during.ran);
        EXPECT_EQ(during.dialogs, dialogsBefore);
        EXPECT_EQ(during.requests, 1u);
        EXPECT_FALSE(during.stopEnabled);
        EXPECT_FALSE(during.running);
        EXPECT_TRUE(during.visible);

        EXPECT_EQ(instrument->Commands(), c.commands);
        EXPECT_FLOAT_EQ(instrument->State().dacZeroReadingMa, 4.012f);
        EXPECT_FALSE(window->Monitor().AutoReadRunning());
        EXPECT_EQ(window->isVisible(), !c.close);
        EXPECT_TRUE(window->State().Connected);
        EXPECT_EQ(platform.dialogs.size(), dialogsBefore + (c.close ? 1 : 0)) << "the return question only";
    }
}

} // namespace
} // namespace lw::test
