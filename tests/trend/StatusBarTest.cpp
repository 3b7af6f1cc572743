// The status bar's device indicator says when no instrument is on line, on the real window with
// a simulated transmitter and a virtual clock.
#include "AutoReadHistory.h"
#include "DeviceStatusBar.h"
#include "InstrumentWindow.h"

#include <QToolButton>

#include <functional>

namespace lw::test {
namespace {

const QString kNoInstrument = QStringLiteral("No instrument on line");

class StatusBarTest : public InstrumentWindowTest {
protected:
    QToolButton* Indicator() { return window->History().StatusBar().Indicator(); }
};

// Every way of losing the instrument shows it at once; the next instrument on line shows its
// status again.
TEST_F(StatusBarTest, IndicatorSaysNoInstrumentWheneverNoneIsOnLine)
{
    struct Case {
        const char* name;
        std::function<void()> lose;
        const char* line; // the log line that goes with it, if any
    };
    const Case cases[] = {
        { "connection lost",
            [this] {
                instrument->InjectFault(FaultKind::Silence);
                Press(ui().BTN_ReadDamp);
            },
            nullptr },
        { "connection lost during Auto Read",
            [this] {
                instrument->InjectFault(FaultKind::Silence);
                Press(ui().BTN_AutoRead);
            },
            nullptr },
        { "Close Comm", [this] { Press(ui().BTN_OpenCom); }, nullptr },
        { "connect finds none",
            [this] {
                instrument->State().pollingAddress = 20;
                Press(ui().BTN_Connect);
            },
            "Instrument not found!" },
        { "search finds none",
            [this] {
                instrument->State().pollingAddress = 20;
                Press(ui().BTN_SearchAddr);
            },
            "Instrument not found!" },
    };
    StartWindow();
    EXPECT_EQ(Indicator()->text(), kNoInstrument);
    ui().RepeatNumEdt->setText(QStringLiteral("1"));
    OpenAndClick(ui().BTN_Connect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->State().Connected);
        ASSERT_EQ(Indicator()->text(), QStringLiteral("Device OK"));
        Reset();
        c.lose();
        EXPECT_EQ(Indicator()->text(), kNoInstrument);
        EXPECT_TRUE(Indicator()->toolTip().startsWith(kNoInstrument));
        if (c.line) {
            EXPECT_TRUE(MessageLines().contains(QString::fromLatin1(c.line)));
        }

        // On line again: the same status as before is shown anew.
        instrument->Line().ClearFaults();
        instrument->State().pollingAddress = 0;
        if (!instrument->IsOpen()) {
            Press(ui().BTN_FindCom);
            Press(ui().BTN_OpenCom);
        }
        Press(ui().BTN_Connect);
    }
    ASSERT_TRUE(window->State().Connected);
    EXPECT_EQ(Indicator()->text(), QStringLiteral("Device OK"));
}

} // namespace
} // namespace lw::test
