// The real window in real time while "Auto Read" waits on a HART-IP server that opens the
// session and then answers nothing: the window handles its events during the attempts, "Stop
// Read" takes effect at once, and a close asked for meanwhile closes the window once the
// transaction is over. Outcomes are asserted, never times.
#include "HartSimProcess.h"
#include "RealTimePlatform.h"

#include "CommandContext.h"
#include "MonitorModule.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace lw::test {
namespace {

TEST(ResponsiveEndToEnd, StopReadAndCloseAreHandledWhileASilentServerIsAwaited)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--fault", "silence" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    RealTimePlatform platform;
    THart6Com window(platform);
    window.show();
    Ui::THart6Com& ui = window.Form();
    window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"))->setText(QStringLiteral("1000"));
    window.OfferPort(QStringLiteral("hart-ip://127.0.0.1:%1").arg(port));
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_NE(window.Port(), nullptr) << ui.Memo1->toPlainText().toStdString();
    // Nothing answers a search here: the instrument is taken as found.
    window.State().Connected = true;
    window.State().PollingAddress = 0;
    window.State().LongAddress = { 0x1A, 0x7C, 0x00, 0x12, 0x34 };
    window.Context().EnableModules();

    struct {
        bool ran = false;
        std::vector<QString> dialogs;
        bool stopEnabled = true;
        bool running = true;
        bool visible = false;
    } during;
    // Runs only when the event loop turns: before the fix, not until the loop had ended.
    QTimer::singleShot(50, &window, [&] {
        during.ran = true;
        QTest::mouseClick(ui.BTN_StopAutoRead, Qt::LeftButton);
        window.close();
        during.dialogs = platform.dialogs;
        during.stopEnabled = ui.BTN_StopAutoRead->isEnabled();
        during.running = window.Monitor().AutoReadRunning();
        during.visible = window.isVisible();
    });
    QTest::mouseClick(ui.BTN_AutoRead, Qt::LeftButton);

    // Inside the transaction: its attempts had not all failed (no reconnect question yet).
    ASSERT_TRUE(during.ran);
    EXPECT_TRUE(during.dialogs.empty());
    EXPECT_FALSE(during.stopEnabled);
    EXPECT_FALSE(during.running);
    EXPECT_TRUE(during.visible);
    // The transaction failed as it would have, and the loop ended with it.
    EXPECT_EQ(platform.dialogs, (std::vector<QString> { kReconnectText }));
    EXPECT_FALSE(window.Monitor().AutoReadRunning());
    EXPECT_FALSE(window.State().Connected);
    // The close comes once the event loop turns outside a transaction.
    for (int turn = 0; turn < 100 && window.isVisible(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.Closing());
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
