// A first run as scripts/run makes it: the tool started with the simulator's link as --port,
// then "Open Comm" and "Loopwise" at once, in real time on hart-sim's pseudo-terminal.
#include "CommandContext.h"
#include "CommandLine.h"
#include "HartSimProcess.h"
#include "RealTimePlatform.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace lw::test {
namespace {

TEST(StartPortEndToEnd, OpenCommThenLoopwiseIdentifiesTheSimulator)
{
    HartSimProcess sim(HART_SIM_PATH, { "--pressure", "25" });
    ASSERT_TRUE(sim.WaitForLink());
    std::ostringstream out, err;
    const CommandLine line = ParseCommandLine({ "loopwise-tool", "--port", sim.LinkPath() }, true, out, err);
    ASSERT_FALSE(line.exitCode) << err.str();

    RealTimePlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(line.port));
    window.show();
    Ui::THart6Com& ui = window.Form();

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm"));
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected);
    EXPECT_EQ(ui.EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui.EDT_SerialNum->text(), QStringLiteral("4660")); // 0x001234
    EXPECT_TRUE(platform.dialogs.empty());

    // After the common failure path ("No" to the reconnect question) a new search of this
    // machine's ports keeps the simulator's link chosen, and "Loopwise" finds it again.
    window.Context().HandleCommFailure();
    ASSERT_EQ(window.Port(), nullptr);
    QTest::mouseClick(ui.BTN_FindCom, Qt::LeftButton);
    ASSERT_EQ(ui.COMBO_FindCom->currentText().toStdString(), sim.LinkPath());
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm"));
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    EXPECT_TRUE(window.State().Connected);

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
} // namespace lw::test
