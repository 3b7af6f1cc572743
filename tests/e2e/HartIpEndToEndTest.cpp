// The real window over HART-IP: the port chosen by name opens a session to hart-sim --hart-ip
// on the loopback, over UDP and over TCP, and reads the instrument in real time. Outcomes and
// final values are asserted, never the exact frames.
#include "HartSimProcess.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"
#include "Tshark.h"

#include "CaptureExport.h"
#include "HartIpMessage.h"
#include "Link.h"
#include "THart6Com.h"
#include "TraceDecoder.h"
#include "ui_THart6Com.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lw::test {
namespace {

class HartIpEndToEnd : public ::testing::TestWithParam<const char*> { };

TEST_P(HartIpEndToEnd, OpenCommReadsTheInstrumentAndCloseCommEndsTheSession)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--pressure", "25" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    RealTimePlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    window.show();
    Ui::THart6Com& ui = window.Form();
    auto* timeout = window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"));
    timeout->setText(QStringLiteral("4500"));

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm")) << ui.Memo1->toPlainText().toStdString();
    // The session takes the reply time-out of the settings, and a change while it is open.
    EXPECT_EQ(window.Port()->Timing(), PortTiming::ReplyTimeout(4500.0));
    timeout->setText(QStringLiteral("6000"));
    EXPECT_EQ(window.Port()->Timing(), PortTiming::ReplyTimeout(6000.0));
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
    // The close and its answer are the trace's last rows, rows of their own.
    const auto& entries = window.GetLink().Trace().Entries();
    ASSERT_GE(entries.size(), 2u);
    for (const auto* entry : { &entries[entries.size() - 2], &entries.back() }) {
        EXPECT_EQ(entry->kind, TraceKind::Session);
        EXPECT_EQ(DecodeTraceEntry(*entry, 0, nullptr).cells[TraceRow::kCommand], "Session Close");
    }
    EXPECT_EQ(sim.Terminate(), 0);
}

// The server killed while "Auto Read" runs and started again on the same port while the
// reconnect question is up, as a gateway restarting: "Yes" brings the session back (over TCP on
// a new connection, the port opened again by its name) and the loop goes on with the new server.
TEST_P(HartIpEndToEnd, ServerRestartedDuringAutoReadIsFoundAgainAfterYes)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--pressure", "25" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    RealTimePlatform platform;
    platform.reconnectAnswer = true;
    bool restarted = false;
    QDeadlineTimer afterYes;
    platform.onReconnectQuestion = [&] {
        restarted = sim.RestartWith({ "--hart-ip", std::to_string(port), "--pressure", "25" })
            && sim.WaitForHartIpPort() == port;
        afterYes = QDeadlineTimer(10000);
    };
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    window.show();
    Ui::THart6Com& ui = window.Form();
    const auto log = [&ui] { return ui.Memo1->toPlainText().toStdString(); };
    window.Control<QLineEdit>(QStringLiteral("IpReplyTimeoutEdt"))->setText(QStringLiteral("1000"));
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected) << log();

    int requests = 0;
    int cyclesAfterYes = 0;
    const auto stop
        = [&] { QTimer::singleShot(0, &window, [&ui] { QTest::mouseClick(ui.BTN_StopAutoRead, Qt::LeftButton); }); };
    RequestWatch watch(window, [&](const RequestWatch::Request& r) {
        if (++requests == 3)
            sim.Kill();
        // The third cycle begun after "Yes" means two whole cycles came through; ten seconds
        // bound the wait should none come.
        if (restarted && ((r.command == 1 && ++cyclesAfterYes == 3) || afterYes.hasExpired()))
            stop();
    });
    QTest::mouseClick(ui.BTN_AutoRead, Qt::LeftButton);

    EXPECT_TRUE(restarted);
    EXPECT_EQ(cyclesAfterYes, 3) << log();
    EXPECT_EQ(platform.dialogs, (std::vector<QString> { kReconnectText }));
    EXPECT_TRUE(window.State().Connected) << log();
    EXPECT_EQ(ui.EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    EXPECT_EQ(sim.Terminate(), 0);
}

// Every main group box over HART-IP, then Exit: the search, the identity, a range written and
// read back, a tag written and read back, the monitoring loop; the window going closes the
// session, which the server sees as a Session Close, not as a timer running out.
TEST_P(HartIpEndToEnd, TheGroupBoxesWorkAndExitClosesTheSession)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--pressure", "25", "--trace" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    RealTimePlatform platform;
    auto window = std::make_unique<THart6Com>(platform);
    window->OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    window->show();
    Ui::THart6Com& ui = window->Form();
    const auto log = [&ui] { return ui.Memo1->toPlainText().toStdString(); };

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm")) << log();
    QTest::mouseClick(ui.BTN_SearchAddr, Qt::LeftButton);
    ASSERT_TRUE(window->State().Connected) << log();
    EXPECT_EQ(ui.EDT_ShortAddr->text(), QStringLiteral("0"));
    EXPECT_EQ(ui.EDT_MfrName->text(), QStringLiteral("Ostravelle"));
    EXPECT_EQ(ui.EDT_RangeUnit->text(), QStringLiteral("kPa"));

    ui.EDT_RangeUpperLimit->setText(QStringLiteral("250"));
    ui.EDT_RangeLowerLimit->setText(QStringLiteral("-50"));
    QTest::mouseClick(ui.BTN_SetRange, Qt::LeftButton);
    ui.EDT_RangeUpperLimit->clear();
    ui.EDT_RangeLowerLimit->clear();
    QTest::mouseClick(ui.BTN_ReadRange, Qt::LeftButton);
    EXPECT_EQ(ui.EDT_RangeUpperLimit->text(), QStringLiteral("+2.5000e+02")) << log();
    EXPECT_EQ(ui.EDT_RangeLowerLimit->text(), QStringLiteral("-5.0000e+01"));

    // The tag goes with the descriptor and date: read first, as a user would.
    QTest::mouseClick(ui.BTN_ReadTAG, Qt::LeftButton);
    ui.EDT_Tag->setText(QStringLiteral("PT-IP"));
    QTest::mouseClick(ui.BTN_SetTAG, Qt::LeftButton);
    ui.EDT_Tag->clear();
    QTest::mouseClick(ui.BTN_ReadTAG, Qt::LeftButton);
    EXPECT_EQ(ui.EDT_Tag->text().trimmed(), QStringLiteral("PT-IP")) << log();

    // Three cycles of "Auto Read": 25 kPa of -50..250 kPa is 25 %.
    int begun = 0;
    RequestWatch watch(*window, [&](const RequestWatch::Request& r) {
        if (r.command == 1 && ++begun == 3)
            QTimer::singleShot(0, window.get(), [&ui] { QTest::mouseClick(ui.BTN_StopAutoRead, Qt::LeftButton); });
    });
    QTest::mouseClick(ui.BTN_AutoRead, Qt::LeftButton);
    EXPECT_GE(begun, 3);
    EXPECT_EQ(ui.EDT_RangePercent->text(), QStringLiteral("+25.000")) << log();
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_TRUE(window->State().Connected);

    QTest::mouseClick(ui.QuitBtn, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    window.reset();
    // hart-sim traces what ended each session.
    EXPECT_EQ(sim.Terminate(), 0);
    QFile trace(QString::fromStdString(sim.RuntimeDir() + "/hart-sim.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray said = trace.readAll();
    EXPECT_EQ(said.count("dropped, closed"), 1) << said.toStdString();
    EXPECT_EQ(said.count("dropped,"), 1) << said.toStdString();
}

// dumpcap on the loopback, known to be capturing. Its "Capturing on" comes before the
// interface is open, and the kernel hands packets over in blocks, so neither that line nor a
// pause says when the capture holds a packet: a probe datagram to a socket of the test's own is
// sent until the capture file holds it, at the start (every later packet is captured) and at
// the end (every earlier packet is in the file).
class LoopbackCapture {
public:
    // `protocol` ("udp" or "tcp") and the loopback's address select the packets kept.
    LoopbackCapture(const QString& file, const QString& protocol)
        : file_(file)
    {
        probe_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (probe_ < 0 || ::bind(probe_, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::getsockname(probe_, reinterpret_cast<sockaddr*>(&to_), &size) != 0)
            return;
        const QString dumpcap = QStandardPaths::findExecutable(QStringLiteral("dumpcap"));
        if (dumpcap.isEmpty())
            return;
        dumpcap_.start(dumpcap,
            { QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                QStringLiteral("host 127.0.0.1 and (%1 or udp port %2)").arg(protocol).arg(ntohs(to_.sin_port)),
                QStringLiteral("-w"), file_ });
        if (dumpcap_.waitForStarted())
            running_ = Await("start");
    }
    ~LoopbackCapture()
    {
        if (dumpcap_.state() != QProcess::NotRunning) {
            dumpcap_.terminate();
            dumpcap_.waitForFinished(10000);
        }
        if (probe_ >= 0)
            ::close(probe_);
    }
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    bool Running() const { return running_; }
    // Everything sent so far is in the file; the capture ends. False if the end probe never
    // arrived.
    bool Finish()
    {
        const bool complete = Await("end");
        dumpcap_.terminate();
        return dumpcap_.waitForFinished(10000) && complete;
    }
    QString Said() { return QString::fromLocal8Bit(dumpcap_.readAllStandardError()); }

private:
    // Sends probes named `what` every 50 ms until the file holds one (30 s at most).
    bool Await(const char* what)
    {
        // Named after this capture's socket: a capture running beside this one may keep this
        // one's probes, and this one theirs.
        const QByteArray probe
            = "loopwise capture probe " + QByteArray::number(ntohs(to_.sin_port)) + ": " + QByteArray(what);
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && dumpcap_.state() == QProcess::Running) {
            ::sendto(probe_, probe.constData(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
            QTest::qWait(50);
            QFile file(file_);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(probe))
                return true;
        }
        return false;
    }

    QString file_;
    QProcess dumpcap_;
    int probe_ = -1;
    sockaddr_in to_ {};
    bool running_ = false;
};

// The HART-IP messages of a capture, joined in order, for each way: to the server and from it.
// Each row is a port and a payload; rows whose port is `toServerPort` went to the server.
struct MessagesEachWay {
    QByteArray toServer;
    QByteArray fromServer;
};
MessagesEachWay Payloads(const QStringList& rows, const QString& toServerPort)
{
    MessagesEachWay m;
    for (const QString& row : rows) {
        const QStringList f = row.split(u';');
        if (f.size() == 2)
            (f[0] == toServerPort ? m.toServer : m.fromServer) += QByteArray::fromHex(f[1].toLatin1());
    }
    return m;
}

// A live capture of the loopback while the window identifies the instrument over HART-IP:
// tshark decodes the session's messages as HART-IP, with no malformed packet, and the window's
// own capture export holds the very messages that went over the wire.
TEST_P(HartIpEndToEnd, ALiveCaptureDecodesAsHartIp)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("session.pcapng"));
    const bool tcp = std::string(GetParam()).find("tcp") != std::string::npos;
    LoopbackCapture capturing(capture, tcp ? QStringLiteral("tcp") : QStringLiteral("udp"));
    ASSERT_TRUE(capturing.Running()) << "no capture on the loopback (scripts/setup installs dumpcap): "
                                     << capturing.Said().toStdString();

    RealTimePlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString(std::string(GetParam()) + "127.0.0.1:" + std::to_string(port)));
    Ui::THart6Com& ui = window.Form();
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected) << ui.Memo1->toPlainText().toStdString();
    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_TRUE(capturing.Finish()) << capturing.Said().toStdString();

    // Over UDP the session moves to a port of the server's own: the client's port names it.
    // Only this session's port is looked at: tests running beside this one may talk HART-IP
    // on the loopback too.
    QString session;
    if (tcp) {
        session = QStringLiteral("tcp.port==%1").arg(port);
    } else {
        const QStringList first
            = Tshark(capture, { QStringLiteral("udp.srcport") }, QStringLiteral("udp.dstport==%1").arg(port));
        ASSERT_FALSE(first.isEmpty());
        session = QStringLiteral("udp.port==%1").arg(first.front());
    }
    const QStringList decodeAs = { QStringLiteral("-d"), session + QStringLiteral(",hart_ip") };
    const QStringList rows = Tshark(capture,
        { QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.message_id"),
            QStringLiteral("hart_ip.pt.command"), QStringLiteral("_ws.malformed"),
            QStringLiteral("_ws.expert.message") },
        QStringLiteral("hart_ip && ") + session, decodeAs);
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

    // What went each way, as the wire saw it (TCP may join or split messages into segments) and
    // as the window exports it.
    // Over TCP the server's port marks the way to it; over UDP the client's, since the server
    // answers from a port of the session's own.
    const MessagesEachWay live = tcp
        ? Payloads(Tshark(capture, { QStringLiteral("tcp.dstport"), QStringLiteral("tcp.payload") },
                       session + QStringLiteral(" && tcp.len > 0")),
            QString::number(port))
        : Payloads(Tshark(capture, { QStringLiteral("udp.srcport"), QStringLiteral("udp.payload") }, session),
            session.section(u'=', -1));
    std::vector<const TraceEntry*> entries;
    for (const TraceEntry& e : window.GetLink().Trace().Entries())
        entries.push_back(&e);
    const Capture exported = HartIpCapture(entries, 0);
    const QString exportFile = dir.filePath(QStringLiteral("export.pcap"));
    QFile file(exportFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exported.bytes.data(), static_cast<qint64>(exported.bytes.size()));
    file.close();
    const MessagesEachWay inExport
        = Payloads(Tshark(exportFile, { QStringLiteral("udp.dstport"), QStringLiteral("udp.payload") }),
            QString::number(hartip::kDefaultPort));
    // "Connect" starts the trace afresh, so the export begins at its first request, after the
    // Session Initiate; from there on it holds every message, byte for byte.
    EXPECT_GT(inExport.toServer.size(), 3 * static_cast<qsizetype>(hartip::kHeaderSize));
    EXPECT_TRUE(live.toServer.endsWith(inExport.toServer)) << "export " << inExport.toServer.toHex(' ').toStdString()
                                                           << "\nwire " << live.toServer.toHex(' ').toStdString();
    EXPECT_TRUE(live.fromServer.endsWith(inExport.fromServer))
        << "export " << inExport.fromServer.toHex(' ').toStdString() << "\nwire "
        << live.fromServer.toHex(' ').toStdString();
    EXPECT_EQ(live.toServer.size() - inExport.toServer.size(), live.fromServer.size() - inExport.fromServer.size())
        << "only the initiate and its answer (bodies of the same size) are before the export";
}

// Behind a gateway that answers an empty polling address with a communication error (and
// serves short frames for command 0 only), "Search Addr." passes the empty addresses and finds
// the instrument where it is; the modules then reach it in long frames.
TEST(HartIpGatewayQuirks, SearchAddrPassesEmptyAddressesAnsweredWithACommunicationError)
{
    HartSimProcess sim(HART_SIM_PATH, { "--hart-ip", "0", "--gateway-quirks", "--address", "2", "--trace" });
    const int port = sim.WaitForHartIpPort();
    ASSERT_NE(port, 0);
    RealTimePlatform platform;
    THart6Com window(platform);
    window.OfferPort(QString::fromStdString("hart-ip://127.0.0.1:" + std::to_string(port)));
    window.show();
    Ui::THart6Com& ui = window.Form();
    const auto log = [&ui] { return ui.Memo1->toPlainText().toStdString(); };

    QTest::mouseClick(ui.BTN_OpenCom, Qt::LeftButton);
    ASSERT_EQ(ui.BTN_OpenCom->text(), QStringLiteral("Close Comm")) << log();
    QTest::mouseClick(ui.BTN_Connect, Qt::LeftButton);
    EXPECT_FALSE(window.State().Connected) << "nobody at polling address 0: " << log();
    EXPECT_TRUE(ui.Memo1->toPlainText().contains(QStringLiteral("Instrument not found!")));

    QTest::mouseClick(ui.BTN_SearchAddr, Qt::LeftButton);
    ASSERT_TRUE(window.State().Connected) << log();
    EXPECT_EQ(ui.EDT_ShortAddr->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.EDT_SerialNum->text(), QStringLiteral("4660"));
    EXPECT_EQ(ui.EDT_RangeUnit->text(), QStringLiteral("kPa")) << log();
    QTest::mouseClick(ui.BTN_ReadTAG, Qt::LeftButton);
    EXPECT_EQ(ui.EDT_Tag->text().trimmed(), QStringLiteral("PT-101")) << log();
    EXPECT_TRUE(platform.dialogs.empty());
    // No short frame went out after command 0.
    QFile said(QString::fromStdString(sim.RuntimeDir() + "/hart-sim.txt"));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    const QByteArray trace = said.readAll();
    EXPECT_TRUE(trace.contains("communication error")) << trace.toStdString();
    EXPECT_FALSE(trace.contains("short frame for command")) << trace.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, HartIpEndToEnd, testing::Values("hart-ip://", "hart-ip+tcp://"),
    [](const testing::TestParamInfo<const char*>& p) { return std::string(p.index == 0 ? "Udp" : "Tcp"); });

} // namespace
} // namespace lw::test
