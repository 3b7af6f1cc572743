// The real window over HART-IP: the port chosen by name opens a session to hart-sim --hart-ip
// on the loopback, over UDP and over TCP, and reads the instrument in real time. Outcomes and
// final values are asserted, never the exact frames.
#include "HartSimProcess.h"
#include "PortByName.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"
#include "Tshark.h"

#include "Link.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// A live capture of the loopback while the window identifies the instrument over HART-IP:
// tshark decodes the session's messages as HART-IP, with no malformed packet.
// Disabled until it is reliable: about one run in five with other tests running, the UDP
// capture holds no packet to the server's port (the session's first messages go missing), and
// a real-time test that passes four times in five is no test. Run it with
// --gtest_also_run_disabled_tests.
TEST_P(HartIpEndToEnd, DISABLED_ALiveCaptureDecodesAsHartIp)
{
    const QString dumpcap = QStandardPaths::findExecutable(QStringLiteral("dumpcap"));
    ASSERT_FALSE(dumpcap.isEmpty()) << "dumpcap is not installed (scripts/setup installs tshark)";
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("session.pcapng"));
    const bool tcp = std::string(GetParam()).find("tcp") != std::string::npos;
    QProcess capturing;
    capturing.start(dumpcap,
        { QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
            QStringLiteral("%1 and host 127.0.0.1").arg(tcp ? QStringLiteral("tcp") : QStringLiteral("udp")),
            QStringLiteral("-w"), capture });
    ASSERT_TRUE(capturing.waitForStarted());
    capturing.setReadChannel(QProcess::StandardError);
    QByteArray said;
    while (!said.contains("Capturing on") && capturing.waitForReadyRead(5000))
        said += capturing.readAllStandardError();
    ASSERT_TRUE(said.contains("Capturing on")) << said.toStdString();

    NamedPortPlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    Ui::THart6Com& ui = window.Form();
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected) << ui.Memo1->toPlainText().toStdString();
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    // The capture hands packets over in blocks, the last one after its block time-out (about a
    // second); stopping earlier would lose the session's last messages.
    QTest::qWait(2500);
    capturing.terminate();
    ASSERT_TRUE(capturing.waitForFinished(10000));

    // Over UDP the session moves to a port of the server's own: the client's port names it.
    QStringList decodeAs;
    if (tcp) {
        decodeAs = { QStringLiteral("-d"), QStringLiteral("tcp.port==%1,hart_ip").arg(port) };
    } else {
        const QStringList first
            = Tshark(capture, { QStringLiteral("udp.srcport") }, QStringLiteral("udp.dstport==%1").arg(port));
        ASSERT_FALSE(first.isEmpty());
        decodeAs = { QStringLiteral("-d"), QStringLiteral("udp.port==%1,hart_ip").arg(first.front()) };
    }
    const QStringList rows = Tshark(capture,
        { QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.message_id"),
            QStringLiteral("hart_ip.pt.command"), QStringLiteral("_ws.malformed"),
            QStringLiteral("_ws.expert.message") },
        QStringLiteral("hart_ip"), decodeAs);
    QStringList seen;
    for (const QString& row : rows) {
        const QStringList f = row.split(u';');
        ASSERT_EQ(f.size(), 5) << row.toStdString();
        EXPECT_TRUE(f[3].isEmpty()) << "malformed: " << row.toStdString();
        EXPECT_FALSE(f[4].contains(QStringLiteral("Malformed"))) << row.toStdString();
        seen << f[0] + u'/' + f[1] + (f[2].isEmpty() ? QString() : u'/' + f[2]);
    }
    // Session Initiate, command 0 (short frame) and the commands after it, Session Close; each
    // request answered.
    for (const char* expected : { "0/0", "1/0", "0/3/0", "1/3/0", "0/1", "1/1" })
        EXPECT_TRUE(seen.contains(QString::fromLatin1(expected)))
            << expected << " in " << seen.join(u' ').toStdString();
    EXPECT_EQ(seen.count(QStringLiteral("0/3/0")), seen.count(QStringLiteral("1/3/0")));
}

INSTANTIATE_TEST_SUITE_P(Transports, HartIpEndToEnd, testing::Values("hart-ip://", "hart-ip+tcp://"),
    [](const testing::TestParamInfo<const char*>& p) { return std::string(p.index == 0 ? "Udp" : "Tcp"); });

} // namespace
} // namespace lw::test
