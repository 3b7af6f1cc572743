// Peers that pace their replies like a 1200 bit/s line and peers that answer the moment a
// request is complete (software simulators, serial-over-network bridges) are heard alike:
// found by "Search Addr." and "Loopwise", monitored, a tag written and read back, every
// field taken from the answer to its own command, and the trace's times never running back.
#include "SimWindowTest.h"

#include "CaptureExport.h"

#include "Tshark.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw::test {
namespace {

struct Peer {
    const char* name;
    std::vector<std::string> simArgs;
};

class PeerTiming : public SimWindowTest, public ::testing::WithParamInterface<Peer> {
protected:
    PeerTiming()
        : SimWindowTest(GetParam().simArgs)
    {
    }
};

TEST_P(PeerTiming, FoundMonitoredAndWrittenWithEachFieldFromItsOwnCommand)
{
    FindAndConnect();
    Click(ui().BTN_Connect);
    ASSERT_TRUE(window->State().Connected);
    EXPECT_EQ(ui().EDT_SerialNum->text(), QStringLiteral("4660"));

    AutoReadCycles(1);
    EXPECT_EQ(ui().EDT_PrimaryVarible->text(), QStringLiteral("+2.5000e+01"));
    EXPECT_EQ(ui().EDT_PVUnit->text(), QStringLiteral("kPa"));
    EXPECT_EQ(ui().EDT_DataCurrent->text(), QStringLiteral("+8.000"));
    EXPECT_EQ(ui().EDT_RangePercent->text(), QStringLiteral("+25.000"));
    ASSERT_TRUE(window->State().Connected);

    // The read fills the descriptor and date that the write sends with the tag.
    EXPECT_EQ(Messages([&] { Click(ui().BTN_ReadTAG); }), QStringList { "Read tag ok!" });
    ui().EDT_Tag->setText(QStringLiteral("PT-7"));
    EXPECT_EQ(Messages([&] { Click(ui().BTN_SetTAG); }), QStringList { "Set tag and so on ok!" });
    ui().EDT_Tag->clear();
    EXPECT_EQ(Messages([&] { Click(ui().BTN_ReadTAG); }), QStringList { "Read tag ok!" });
    EXPECT_EQ(ui().EDT_Tag->text(), QStringLiteral("PT-7"));
    EXPECT_TRUE(platform.dialogs.empty());

    // The trace, and a capture of it as tshark reads it, never run backwards in time.
    const auto& entries = window->GetLink().Trace().Entries();
    std::vector<const TraceEntry*> all;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        all.push_back(&entries[i]);
        if (i > 0) {
            ASSERT_GE(entries[i].startMs, entries[i - 1].endMs) << "entry " << i;
        }
    }
    const Capture capture = HartIpCapture(all, 0);
    EXPECT_GE(capture.packets, 10u);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("trace.pcap"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(capture.bytes.data(), static_cast<qint64>(capture.bytes.size())),
        static_cast<qint64>(capture.bytes.size()));
    file.close();
    const QStringList deltas = Tshark(path, { QStringLiteral("frame.time_delta") });
    EXPECT_EQ(static_cast<std::size_t>(deltas.size()), capture.packets);
    for (const QString& delta : deltas)
        EXPECT_GE(delta.toDouble(), 0.0) << delta.toStdString();

    Click(ui().BTN_OpenCom);
    EXPECT_EQ(sim.Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerTiming,
    ::testing::Values(Peer { "PacedAtLineSpeed", { "--pressure", "25" } },
        Peer { "AnswersAtOnce", { "--pressure", "25", "--answer-at-once" } }),
    [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
} // namespace lw::test
