// The real window over HART-IP: the port chosen by name opens a session to hart-sim --hart-ip
// on the loopback, over UDP and over TCP, and reads the instrument in real time. Outcomes and
// final values are asserted, never the exact frames.
#include "HartSimProcess.h"
#include "PortByName.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"

#include "Link.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace lw::test {
namespace {

// The program's port factory: the backend is chosen by the name opened.
class NamedPortPlatform : public RealTimePlatform {
public:
    std::unique_ptr<SerialPort> MakePort() override { return std::make_unique<PortByName>(GetClock()); }
};

class HartIpEndToEnd : public ::testing::TestWithParam<const char*> { };

TEST_P(HartIpEndToEnd, OpenCommReadsTheInstrumentAndCloseCommEndsTheSession)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--pressure", "25" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    NamedPortPlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    window.show();
    Ui::THart6Com& ui = window.Form();

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm")) << ui.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(ui.Memo1->toPlainText().contains(QStringLiteral("HART-IP session open with 127.0.0.1")));
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected) << ui.Memo1->toPlainText().toStdString();
    EXPECT_EQ(ui.EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui.EDT_SerialNum->text(), QStringLiteral("4660")); // 0x001234

    // Two cycles of "Auto Read": the loop current of 25 kPa on 0..100 kPa.
    int begun = 0;
    RequestWatch watch(window, [&](const RequestWatch::Request& r) {
        if (r.command == 1 && ++begun == 2)
            QTimer::singleShot(0, &window, [&ui] { QTest::mouseClick(ui.BTN_StopAutoRead, Qt::LeftButton); });
    });
    QTest::mouseClick(ui.BTN_AutoRead, Qt::LeftButton);
    EXPECT_EQ(ui.EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_TRUE(platform.dialogs.empty());

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    EXPECT_EQ(window.Port(), nullptr);
    EXPECT_TRUE(ui.Memo1->toPlainText().contains(QStringLiteral("HART-IP session closed")));
    EXPECT_EQ(sim.Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, HartIpEndToEnd, testing::Values("hart-ip://", "hart-ip+tcp://"),
    [](const testing::TestParamInfo<const char*>& p) { return std::string(p.index == 0 ? "Udp" : "Tcp"); });

} // namespace
} // namespace lw::test
