// Exports of the line monitor after a connect and monitoring against the simulated
// transmitter: CSV with the table's columns, and a capture read back by tshark.
#include "CaptureExport.h"
#include "FullDisk.h"
#include "HartIpMessage.h"
#include "InstrumentWindow.h"
#include "LineMonitor.h"
#include "MonitorModule.h"
#include "TraceDecoder.h"
#include "Tshark.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

namespace lw::test {
namespace {

// Fixture on the instrument-window test that drives the line monitor: it connects and runs Auto
// Read, sets the monitor's filters, selects shown rows and reads written files back. Each test
// writes into its own temporary directory.
class ExportTest : public InstrumentWindowTest {
protected:
    LineMonitor& Monitor() { return window->LineMonitorWindow(); }

    // Connect, then two Auto Read cycles.
    void ConnectAndMonitor()
    {
        Connect();
        // Counted by reference from the trace hook, which is why the hook is cleared before this
        // function returns.
        int requests = 0;
        // Connect has already run, so only Auto Read requests are counted: the first cycle's
        // commands 1 and 2 are requests 1 and 2, and request 3 is the second cycle's command 1.
        // Stopping then lets that cycle finish, giving two full cycles. The stop is queued rather
        // than called, so it runs in the loop's event handling and not inside the trace callback.
        instrument->Line().onTrace = [this, &requests](const TransmitterLine::TraceEvent& e) {
            if (!e.outgoing && ++requests == 3)
                QTimer::singleShot(0, window.get(), [this] { window->Monitor().StopAutoRead(); });
        };
        // The Auto Read loop runs inside this click, so the hook stays set for all of it.
        QTest::mouseClick(ui().BTN_AutoRead, Qt::LeftButton);
        instrument->Line().onTrace = nullptr;
        // Lets queued events, such as rows on their way to the monitor, arrive before the test
        // reads them.
        QCoreApplication::processEvents();
    }

    // Shows only the rows of this command and direction.
    void FilterRows(int command, TraceKind kind)
    {
        // The entry is found by its data, the command number, not by its position; changing the
        // index applies the filter.
        QComboBox* commands = Monitor().CommandFilter();
        commands->setCurrentIndex(commands->findData(command));
        QComboBox* directions = Monitor().DirectionFilter();
        // The direction entries carry the TraceKind as an int.
        directions->setCurrentIndex(directions->findData(static_cast<int>(kind)));
    }
    void SelectShownRows(std::initializer_list<int> rows)
    {
        // Cleared first so that only the given rows are selected. The indexes come from the filter
        // model, so row numbers count shown rows.
        Monitor().Table()->clearSelection();
        for (int r : rows)
            Monitor().Table()->selectionModel()->select(
                Monitor().Filter().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Lines end in CR LF. Empty pieces are dropped, so the final terminator adds no line. A failed
    // open is reported, but an empty list is still returned.
    static QStringList CsvLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A fresh directory per test, removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(ExportTest, CaptureDecodesAsHartIpInTshark)
{
    ConnectAndMonitor();
    const QString path = dir.filePath(QStringLiteral("trace.pcap"));
    ASSERT_TRUE(Monitor().ExportCapture(path)) << Monitor().StatusText().toStdString();
    // 14 frames: the connect's three exchanges (commands 0, 14 and 15) and two cycles of commands
    // 1 and 2, each exchange a request and its reply.
    EXPECT_EQ(Monitor().StatusText(), QStringLiteral("Wrote 14 frames to ") + path);

    // One string per packet, with the requested fields in this order joined by semicolons; an
    // absent field leaves an empty slot.
    const QStringList packets = Tshark(path,
        { QStringLiteral("frame.protocols"), QStringLiteral("udp.srcport"), QStringLiteral("udp.dstport"),
            QStringLiteral("hart_ip.version"), QStringLiteral("hart_ip.message_type"),
            QStringLiteral("hart_ip.message_id"), QStringLiteral("hart_ip.transaction_id"),
            QStringLiteral("hart_ip.msg_length"), QStringLiteral("hart_ip.pt.command"),
            QStringLiteral("hart_ip.pt.response_code"), QStringLiteral("udp.payload"),
            QStringLiteral("frame.time_epoch") });
    // Each command appears twice in a row, once for the request and once for its reply.
    const std::vector<int> expectedCommands = { 0, 0, 14, 14, 15, 15, 1, 1, 2, 2, 1, 1, 2, 2 };
    ASSERT_EQ(packets.size(), static_cast<qsizetype>(expectedCommands.size())) << packets.join(u'\n').toStdString();

    // The trace's own entries with a frame, for the times.
    std::vector<double> traceTimes;
    // A time-out entry carries no frame and so has no packet; leaving it out lines the times up
    // with the packets.
    for (const TraceEntry& e : link().Trace().Entries())
        if (e.kind != TraceKind::Timeout)
            traceTimes.push_back(e.startMs);
    ASSERT_EQ(traceTimes.size(), expectedCommands.size());

    double firstEpoch = 0;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(packets[i].toStdString());
        const QStringList f = packets[i].split(u';');
        ASSERT_EQ(f.size(), 12);
        // Packets alternate, so even indexes are requests and odd ones their replies.
        const bool request = i % 2 == 0;
        EXPECT_EQ(f[0], QStringLiteral("null:ip:udp:hart_ip"));
        // Requests go from port 50094 to 5094, and replies go back the other way.
        EXPECT_EQ(f[1], request ? QStringLiteral("50094") : QStringLiteral("5094"));
        EXPECT_EQ(f[2], request ? QStringLiteral("5094") : QStringLiteral("50094"));
        EXPECT_EQ(f[3], QStringLiteral("1")) << "version";
        EXPECT_EQ(f[4], request ? QStringLiteral("0") : QStringLiteral("1")) << "request or response";
        EXPECT_EQ(f[5], QStringLiteral("3")) << "token-passing message";
        // Packets 0 and 1 carry transaction 1, and packets 12 and 13 carry 7.
        EXPECT_EQ(f[6].toInt(), i / 2 + 1) << "a reply carries its request's sequence number";
        EXPECT_EQ(f[8].toInt(), expectedCommands[static_cast<std::size_t>(i)]);
        // A request has no response code, so its field comes back empty.
        EXPECT_EQ(f[9], request ? QString() : QStringLiteral("0")) << "response code";
        const QByteArray payload = QByteArray::fromHex(f[10].toLatin1());
        EXPECT_EQ(f[7].toInt(), payload.size()) << "length, header included";
        std::uint8_t check = 0;
        // The frame starts after the 8-byte HART-IP header. Its bytes XOR to zero when the last
        // byte is the XOR of all before it.
        for (qsizetype b = 8; b < payload.size(); ++b)
            check ^= static_cast<std::uint8_t>(payload[b]);
        EXPECT_EQ(check, 0) << "the frame's check byte";
        const double epoch = f[11].toDouble();
        if (i == 0)
            firstEpoch = epoch;
        // Epoch seconds times 1000 give milliseconds. Each packet's offset from the first must
        // match the trace entry's offset from the first to within 0.002 ms.
        EXPECT_NEAR((epoch - firstEpoch) * 1000.0, traceTimes[static_cast<std::size_t>(i)] - traceTimes[0], 0.002);
    }
    // The display filter matches packets tshark flags as malformed or marks with expert info, so
    // the result must be empty.
    EXPECT_TRUE(
        Tshark(path, { QStringLiteral("frame.number") }, QStringLiteral("_ws.malformed || _ws.expert")).isEmpty())
        << "nothing malformed or suspicious";

    // The selected rows alone: the second cycle's command 2 and its reply.
    const int rows = Monitor().Filter().rowCount();
    // The last two shown rows are the second cycle's command 2 and its reply. Several selected
    // rows narrow the export to themselves.
    for (int r : { rows - 2, rows - 1 })
        Monitor().Table()->selectionModel()->select(
            Monitor().Filter().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(Monitor().ExportCapture(path));
    const QStringList selected
        = Tshark(path, { QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.pt.command") });
    // Each string is message type, then command: the request is type 0 and the reply type 1.
    EXPECT_EQ(selected, (QStringList { QStringLiteral("0;2"), QStringLiteral("1;2") }));
}

TEST_F(ExportTest, BurstFramesArePublishMessages)
{
    // Set before StartWindow so that the simulated instrument starts in burst mode.
    config.burstMode = true; // publishing command 1
    StartWindow();
    OpenAndClick(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);
    // Lets the burst frames that arrived since the connect reach the trace before it is exported.
    QCoreApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("burst.pcap"));
    ASSERT_TRUE(Monitor().ExportCapture(path)) << Monitor().StatusText().toStdString();
    const QStringList packets = Tshark(path,
        { QStringLiteral("udp.srcport"), QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.pt.command"),
            QStringLiteral("hart_ip.pt.delimiter") });
    // Burst frames come between the exchanges, from the instrument, as publish messages.
    QStringList requests;
    int published = 0;
    for (const QString& packet : packets) {
        SCOPED_TRACE(packet.toStdString());
        const QStringList f = packet.split(u';');
        ASSERT_EQ(f.size(), 4);
        // The delimiter comes back in hex. Its low three bits pick the expected message type: 2 is
        // a request, 6 a response, and any other value a publish message. For example 82 hex masks
        // to 2, 6 stays 6, and 1 falls to publish.
        const int delimiter = f[3].toInt(nullptr, 16);
        const QString type = (delimiter & 7) == 2 ? QStringLiteral("0")
            : (delimiter & 7) == 6                ? QStringLiteral("1")
                                                  : QStringLiteral("2");
        EXPECT_EQ(f[1], type);
        // Only requests leave from port 50094; responses and publish messages come from 5094.
        EXPECT_EQ(f[0], type == u"0" ? QStringLiteral("50094") : QStringLiteral("5094"));
        if (type == u"0")
            requests << f[2];
        if (type == u"2") {
            ++published;
            EXPECT_EQ(f[2], QStringLiteral("1")) << "the burst command";
        }
    }
    // Auto Read is never started, so the only requests are the connect's; command 1 appears only
    // as published.
    EXPECT_EQ(requests, (QStringList { QStringLiteral("0"), QStringLiteral("14"), QStringLiteral("15") }));
    EXPECT_GT(published, 0);
}

TEST_F(ExportTest, CsvHasTheTableColumnsAndRows)
{
    ConnectAndMonitor();
    const QString path = dir.filePath(QStringLiteral("trace.csv"));
    ASSERT_TRUE(Monitor().ExportCsv(path)) << Monitor().StatusText().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The CSV uses CR LF line ends; empty pieces are dropped so the final terminator adds nothing.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header line, then one line per row of the model.
    ASSERT_EQ(lines.size(), 1 + Monitor().Model().rowCount());
    QStringList headers;
    // The expected header is the model's column titles, in column order, joined by commas.
    for (int c = 0; c < TraceRow::kColumnCount; ++c)
        headers << Monitor().Model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(lines[0], headers.join(u','));
    // The first row is the mark left where the connect emptied the trace: time 0.0, no silence,
    // and direction "trace emptied".
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0.0,,trace emptied,"))) << lines[1].toStdString();
    // The last row: the reply to the second cycle's command 2.
    EXPECT_EQ(
        lines.last().split(u',').at(TraceRow::kCommand), QStringLiteral("2 Read Loop Current and Percent of Range"));
    EXPECT_EQ(lines.last().split(u',').at(TraceRow::kResponse), QStringLiteral("0 ok"));

    // A file that cannot be written says so and reports failure.
    const QString bad = dir.filePath(QStringLiteral("missing/trace"));
    // The missing subdirectory is not created, so the open fails.
    EXPECT_FALSE(Monitor().ExportCsv(bad + QStringLiteral(".csv")));
    EXPECT_TRUE(Monitor().StatusText().startsWith(QStringLiteral("Cannot write")))
        << Monitor().StatusText().toStdString();
    // The capture export fails the same way and reports it with the same prefix.
    EXPECT_FALSE(Monitor().ExportCapture(bad + QStringLiteral(".pcap")));
    EXPECT_TRUE(Monitor().StatusText().startsWith(QStringLiteral("Cannot write")))
        << Monitor().StatusText().toStdString();
}

// What the filters show is what goes: the command-1 replies alone, read back by tshark. One
// selected row narrows nothing; several do.
TEST_F(ExportTest, ExportsWhatTheFiltersShowOrSeveralSelectedRows)
{
    ConnectAndMonitor();
    // Filtering to command-1 replies still shows the mark, so three rows are shown.
    FilterRows(1, TraceKind::Reception);
    const int shown = Monitor().Filter().rowCount();
    ASSERT_EQ(shown, 3) << "the mark where the trace was emptied, and two replies to command 1";

    const QString capture = dir.filePath(QStringLiteral("replies.pcap"));
    const QString csv = dir.filePath(QStringLiteral("replies.csv"));
    const QStringList onlyReplies { QStringLiteral("1;1"), QStringLiteral("1;1") };
    const QStringList fields { QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.pt.command") };
    // The first pass exports with nothing selected; the second with one selected row, which must
    // give the same files.
    for (const bool oneSelected : { false, true }) {
        SCOPED_TRACE(oneSelected ? "one row selected" : "nothing selected");
        if (oneSelected)
            SelectShownRows({ 1 });
        ASSERT_TRUE(Monitor().ExportCapture(capture)) << Monitor().StatusText().toStdString();
        // Only two of the three shown rows have a frame, so two frames are written.
        EXPECT_EQ(Monitor().StatusText(), QStringLiteral("Wrote 2 frames to ") + capture);
        EXPECT_EQ(Tshark(capture, fields), onlyReplies);

        ASSERT_TRUE(Monitor().ExportCsv(csv));
        const QStringList lines = CsvLines(csv);
        ASSERT_EQ(lines.size(), 1 + shown);
        for (int r : { 2, 3 }) {
            EXPECT_EQ(lines[r].split(u',').at(TraceRow::kCommand), QStringLiteral("1 Read Primary Variable"));
            EXPECT_EQ(lines[r].split(u',').at(TraceRow::kDirection), QStringLiteral("frame received"));
        }
    }

    // The mark and the second reply: the CSV gets both rows, but the capture has only one packet.
    SelectShownRows({ 0, 2 });
    ASSERT_TRUE(Monitor().ExportCsv(csv));
    EXPECT_EQ(CsvLines(csv).size(), 1 + 2);
    ASSERT_TRUE(Monitor().ExportCapture(capture));
    EXPECT_EQ(Tshark(capture, fields), QStringList { QStringLiteral("1;1") }) << "the mark carries no frame";
}

// The buttons' save dialog: its title says which rows go, it suggests a dated name with the
// extension in the folder of the last export, and a name typed without extension gets it.
TEST_F(ExportTest, SaveDialogSaysWhichRowsAndCompletesTheName)
{
    ConnectAndMonitor();
    const int rows = Monitor().Filter().rowCount();
    const struct {
        const char* button;
        std::vector<int> selected;
        QString title;
        QString extension;
    } cases[] = {
        { "ExportCsvButton", {}, QStringLiteral("Export CSV: the %1 rows shown").arg(rows), QStringLiteral("csv") },
        { "ExportCaptureButton", { 1, 2 }, QStringLiteral("Export Capture: the 2 selected rows"),
            QStringLiteral("pcap") },
    };
    // The first dialog is expected to open in the home folder; after an export the next one opens
    // in the folder written to.
    QString folder = QDir::homePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Monitor().Table()->clearSelection();
        for (int r : c.selected)
            Monitor().Table()->selectionModel()->select(
                Monitor().Filter().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QString title, suggested;
        // The dialog runs inside the button click, so a zero-delay timer queued before the click
        // fires while it is open. It reads the title and the proposed path, then accepts a typed
        // name.
        QTimer::singleShot(0, &Monitor(), [&] {
            auto* dialog = Monitor().findChild<QFileDialog*>(QStringLiteral("ExportDialog"));
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            // Before anything is typed, the first selected file is the proposed name.
            suggested = dialog->selectedFiles().value(0);
            // The user types a name without extension and presses Enter.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(dir.filePath(QStringLiteral("typed")));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(Monitor().findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);

        EXPECT_EQ(title, c.title);
        // The proposed path is the folder, then "line-monitor-", eight digits, a dash, six digits
        // and the extension.
        EXPECT_TRUE(QRegularExpression(
            QStringLiteral("^%1/line-monitor-\\d{8}-\\d{6}\\.%2$").arg(QRegularExpression::escape(folder), c.extension))
                        .match(suggested)
                        .hasMatch())
            << suggested.toStdString();
        // The name was typed without an extension, so the written file must have it added.
        const QString written = dir.filePath(QStringLiteral("typed.") + c.extension);
        EXPECT_TRUE(QFile::exists(written));
        EXPECT_TRUE(Monitor().StatusText().endsWith(QStringLiteral(" to ") + written))
            << Monitor().StatusText().toStdString();
        // The next case expects the dialog to open where this export went.
        folder = dir.path();
    }
    // The CSV holds the header and all shown rows; the capture holds the two frames of the two
    // selected rows.
    EXPECT_EQ(CsvLines(dir.filePath(QStringLiteral("typed.csv"))).size(), 1 + rows);
    EXPECT_EQ(Tshark(dir.filePath(QStringLiteral("typed.pcap")), { QStringLiteral("frame.number") }).size(), 2);
}

// A disk that fills up mid-export: the file that was there stays as it was, no partial file
// is left beside it, the message gives the system's reason and no success is claimed. With
// room again the same export is whole.
TEST_F(ExportTest, FullDiskLeavesThePreviousFileAndSaysWhy)
{
    ConnectAndMonitor();
    for (const bool capture : { false, true }) {
        SCOPED_TRACE(capture ? "capture" : "csv");
        const QString path = dir.filePath(capture ? QStringLiteral("trace.pcap") : QStringLiteral("trace.csv"));
        const QByteArray previous("the previous export\n");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(previous), previous.size());
        }
        bool ok = true;
        {
            // The limit lasts only for this block. Inside it the export must fail with the
            // system's "File too large" reason, and after it the retry below has room.
            FileSizeLimit full(256);
            ok = capture ? Monitor().ExportCapture(path) : Monitor().ExportCsv(path);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Monitor().StatusText(), QStringLiteral("Cannot write %1: File too large").arg(path));
        // The old contents must be intact, so the failed export never wrote into the path itself.
        EXPECT_EQ(Contents(path), previous);
        // The file is the only one in the directory, so no partial or temporary file is left.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QFileInfo(path).fileName() })
            << "no temporary file left behind";

        // The same export with room again must be whole: 14 frames, or a header plus one line per
        // shown row.
        ASSERT_TRUE(capture ? Monitor().ExportCapture(path) : Monitor().ExportCsv(path));
        if (capture)
            EXPECT_EQ(Tshark(path, { QStringLiteral("frame.number") }).size(), 14);
        else
            EXPECT_EQ(CsvLines(path).size(), 1 + Monitor().Filter().rowCount());
        // Removed so that the next pass's directory check sees only its own file.
        QFile::remove(path);
    }
}

// An export to a symbolic link: the link stays, and the file it names takes the export.
TEST_F(ExportTest, AnExportThroughASymbolicLinkWritesTheFileItNames)
{
    ConnectAndMonitor();
    QDir(dir.path()).mkdir(QStringLiteral("exports"));
    for (const bool capture : { false, true }) {
        SCOPED_TRACE(capture ? "capture" : "csv");
        const QString name = capture ? QStringLiteral("trace.pcap") : QStringLiteral("trace.csv");
        const QString target = dir.filePath(QStringLiteral("exports/") + name);
        const QString link = dir.filePath(name);
        // The link's target is relative, so it resolves against the link's own directory, into
        // exports.
        std::filesystem::create_symlink((QStringLiteral("exports/") + name).toStdString(), link.toStdString());
        ASSERT_TRUE(capture ? Monitor().ExportCapture(link) : Monitor().ExportCsv(link))
            << Monitor().StatusText().toStdString();
        // The link itself must survive: the export goes to the file it names.
        EXPECT_TRUE(std::filesystem::is_symlink(link.toStdString()));
        if (capture)
            EXPECT_EQ(Tshark(target, { QStringLiteral("frame.number") }).size(), 14);
        else
            EXPECT_EQ(CsvLines(target).size(), 1 + Monitor().Filter().rowCount());
    }
    // Hidden files are listed too, so a leftover hidden temporary file would show up here.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("exports"))).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("trace.csv"), QStringLiteral("trace.pcap") }));
}

// Every message of a HART-IP session goes into the capture as it was exchanged: the session's
// own, and those that carried the frames (their sequence numbers and status included, two in
// one reception); tshark reads them all.
TEST(SessionExportTest, HartIpMessagesGoAsTheyWere)
{
    // A Session entry whose bytes are one whole encoded HART-IP message.
    const auto session = [](hartip::MessageType type, hartip::MessageId id, std::uint8_t status, std::uint16_t sequence,
                             std::vector<std::uint8_t> body = {}) {
        TraceEntry e;
        e.kind = TraceKind::Session;
        e.bytes = hartip::Encode(type, id, status, sequence, body);
        return e;
    };
    const std::vector<std::uint8_t> request { 0x02, 0x80, 0x00, 0x00, 0x82 };
    const std::vector<std::uint8_t> reply { 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84 };
    const std::vector<std::uint8_t> burst { 0x01, 0x80, 0x01, 0x02, 0x00, 0x00, 0x82 };
    const auto tp = [](hartip::MessageType type, std::uint8_t status, std::uint16_t sequence,
                        const std::vector<std::uint8_t>& body) {
        return hartip::Encode(type, hartip::MessageId::TokenPassingPdu, status, sequence, body);
    };
    // As the link records a HART-IP exchange: the frames with preambles, the messages beside.
    const auto frame = [](TraceKind kind, const std::vector<std::vector<std::uint8_t>>& messages) {
        TraceEntry e;
        e.kind = kind;
        for (const auto& m : messages) {
            e.bytes.insert(e.bytes.end(), 5, 0xFF);
            e.bytes.insert(e.bytes.end(), m.begin() + hartip::kHeaderSize, m.end());
            e.carrier.insert(e.carrier.end(), m.begin(), m.end());
        }
        return e;
    };
    // The exchange uses sequence 8, and its response carries status 40 hex; the publish message
    // has its own sequence, 300.
    const std::vector<std::uint8_t> sent = tp(hartip::MessageType::Request, 0, 8, request);
    const std::vector<std::uint8_t> answered = tp(hartip::MessageType::Response, 0x40, 8, reply);
    const std::vector<std::uint8_t> published = tp(hartip::MessageType::Publish, 0, 300, burst);
    // The session setup with sequence 7, one exchange whose reception also holds a publish
    // message, and a keep-alive answered with a Nak, with sequence 9.
    const std::vector<TraceEntry> trace = {
        session(hartip::MessageType::Request, hartip::MessageId::SessionInitiate, 0, 7,
            hartip::SessionInitiateBody(false, 60000)),
        session(hartip::MessageType::Response, hartip::MessageId::SessionInitiate, 8, 7,
            hartip::SessionInitiateBody(false, 30000)),
        frame(TraceKind::Request, { sent }),
        frame(TraceKind::Reception, { answered, published }),
        session(hartip::MessageType::Request, hartip::MessageId::KeepAlive, 0, 9),
        session(hartip::MessageType::Nak, hartip::MessageId::KeepAlive, 0, 9),
    };
    std::vector<const TraceEntry*> entries;
    for (const TraceEntry& e : trace)
        entries.push_back(&e);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.pcap"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const Capture capture = HartIpCapture(entries, 0);
    // Seven packets: two for the session setup, one request, two from the single reception, and
    // two for the keep-alive.
    EXPECT_EQ(capture.packets, 7u);
    file.write(capture.bytes.data(), static_cast<qint64>(capture.bytes.size()));
    file.close();

    const QStringList packets = Tshark(path,
        { QStringLiteral("udp.dstport"), QStringLiteral("hart_ip.message_type"), QStringLiteral("hart_ip.message_id"),
            QStringLiteral("hart_ip.transaction_id"), QStringLiteral("udp.payload") });
    ASSERT_EQ(packets.size(), 7) << packets.join(u'\n').toStdString();
    // Each string is destination port, message type, message id and transaction. Requests go to
    // 5094 and everything else to 50094. The publish message is type 2 and the Nak type 15, each
    // keeping its own sequence number.
    const char* expected[]
        = { "5094;0;0;7", "50094;1;0;7", "5094;0;3;8", "50094;1;3;8", "50094;2;3;300", "5094;0;2;9", "50094;15;2;9" };
    const std::vector<std::uint8_t> messages[]
        = { trace[0].bytes, trace[1].bytes, sent, answered, published, trace[4].bytes, trace[5].bytes };
    for (int i = 0; i < 7; ++i) {
        const QStringList f = packets[i].split(u';');
        ASSERT_EQ(f.size(), 5) << packets[i].toStdString();
        EXPECT_EQ(QStringList(f.mid(0, 4)).join(u';'), QLatin1String(expected[i]));
        const auto& bytes = messages[i];
        // Each UDP payload must equal the message byte for byte: a session entry's own bytes, or
        // the carried message for frames.
        EXPECT_EQ(QByteArray::fromHex(f[4].toLatin1()),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
            << "packet " << i;
    }
    EXPECT_TRUE(Tshark(path, { QStringLiteral("frame.number") }, QStringLiteral("_ws.malformed")).isEmpty());
}

} // namespace
} // namespace lw::test
