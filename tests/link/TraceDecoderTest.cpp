// Trace entries decoded into the rows the line monitor shows and exports.
#include "TraceDecoder.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::OnWire;
using test::WithCheck;

TraceEntry Entry(TraceKind kind, std::vector<std::uint8_t> bytes, double startMs = 0, double endMs = 0)
{
    TraceEntry e;
    e.kind = kind;
    e.byteCount = static_cast<std::int32_t>(bytes.size());
    e.bytes = std::move(bytes);
    e.startMs = startMs;
    e.endMs = endMs;
    return e;
}

struct RowCase {
    const char* name;
    TraceEntry entry;
    // Expected cells by column; columns not named must be empty.
    std::vector<std::pair<TraceRow::Column, std::string>> cells;
    int command = -1;
    bool badCheck = false;
};

TEST(TraceDecoderTest, DecodesEntriesIntoCells)
{
    TraceEntry lineErrors = Entry(TraceKind::Reception, Bytes("ff ff 00 13"), 10, 12);
    lineErrors.errorFlags = kParityError | kOverrunError;
    lineErrors.errorPosition = 2;
    TraceEntry badCheck = Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 06 00 00 42 c8 00 00")), 10, 20);
    badCheck.bytes.back() ^= 0x01;

    const RowCase cases[] = {
        { "short command-0 probe of the secondary master, 15 preambles",
            Entry(TraceKind::Request, OnWire(Bytes("02 00 00 00"), 15), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "request sent" }, { TraceRow::kFrame, "STX" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "secondary" }, { TraceRow::kAddress, "00" },
                { TraceRow::kCommand, "0 Read Unique Identifier" }, { TraceRow::kByteCount, "0" },
                { TraceRow::kCheck, "good" } },
            0 },
        { "long request of the primary master with data",
            Entry(TraceKind::Request, OnWire(Bytes("82 a6 7c 00 12 34 22 04 3f 80 00 00")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "request sent" }, { TraceRow::kFrame, "STX" },
                { TraceRow::kFormat, "long" }, { TraceRow::kMaster, "primary" },
                { TraceRow::kAddress, "26 7c 00 12 34" },
                { TraceRow::kCommand, "34 Write Primary Variable Damping Value" }, { TraceRow::kByteCount, "4" },
                { TraceRow::kData, "3f 80 00 00" }, { TraceRow::kCheck, "good" } },
            34 },
        { "reply in burst mode with a warning code and status flags",
            Entry(TraceKind::Reception, OnWire(Bytes("86 e6 7c 00 12 34 23 04 0e 61 01 02")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "long" }, { TraceRow::kMaster, "primary" }, { TraceRow::kBurst, "burst" },
                { TraceRow::kAddress, "26 7c 00 12 34" },
                { TraceRow::kCommand, "35 Write Primary Variable Range Values" }, { TraceRow::kByteCount, "4" },
                { TraceRow::kResponse, "14 Span too small." },
                { TraceRow::kDeviceStatus, "configuration changed, cold start, primary variable out of limits" },
                { TraceRow::kData, "01 02" }, { TraceRow::kCheck, "good" } },
            35 },
        { "maker-specific command and a code the tool has no words for",
            Entry(TraceKind::Reception, OnWire(Bytes("06 01 d5 02 40 00")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "secondary" }, { TraceRow::kAddress, "01" },
                { TraceRow::kCommand, "213 Read Converter Values" }, { TraceRow::kByteCount, "2" },
                { TraceRow::kResponse, "64 Unknown error!" }, { TraceRow::kCheck, "good" } },
            213 },
        { "communication error reported by the device: flags, no status",
            Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 02 c8 00")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "primary" }, { TraceRow::kAddress, "00" },
                { TraceRow::kCommand, "1 Read Primary Variable" }, { TraceRow::kByteCount, "2" },
                { TraceRow::kResponse, "c8 communication error: parity, check byte" }, { TraceRow::kCheck, "good" } },
            1 },
        { "burst frame to the other master, unknown command, bytes after the frame",
            [] {
                auto bytes = OnWire(Bytes("01 40 7f 02 00 00"));
                bytes.push_back(0x55);
                return Entry(TraceKind::Reception, bytes, 10, 20);
            }(),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "BACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "secondary" }, { TraceRow::kBurst, "burst" },
                { TraceRow::kAddress, "00" }, { TraceRow::kCommand, "127" }, { TraceRow::kByteCount, "2" },
                { TraceRow::kResponse, "0 ok" }, { TraceRow::kData, "+ 55" }, { TraceRow::kCheck, "good" } },
            127 },
        { "wrong check byte", badCheck,
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "primary" }, { TraceRow::kAddress, "00" },
                { TraceRow::kCommand, "1 Read Primary Variable" }, { TraceRow::kByteCount, "6" },
                { TraceRow::kResponse, "0 ok" }, { TraceRow::kData, "42 c8 00 00" }, { TraceRow::kCheck, "bad" } },
            1, true },
        { "frame cut short inside its data",
            Entry(TraceKind::Reception, Bytes("ff ff 86 a6 7c 00 12 34 01 06 00 00 42"), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "long" }, { TraceRow::kMaster, "primary" },
                { TraceRow::kAddress, "26 7c 00 12 34" }, { TraceRow::kCommand, "1 Read Primary Variable" },
                { TraceRow::kByteCount, "6" }, { TraceRow::kResponse, "0 ok" }, { TraceRow::kData, "42" },
                { TraceRow::kCheck, "cut short" } },
            1, true },
        { "noise without a delimiter, with line errors and their position", lineErrors,
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "none" },
                { TraceRow::kData, "ff ff 00 13" }, { TraceRow::kLineErrors, "parity, overrun after byte 2" } } },
        { "a single 0xFF does not start a frame", Entry(TraceKind::Reception, Bytes("ff 06 80 00 00 86"), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "none" },
                { TraceRow::kData, "ff 06 80 00 00 86" } } },
        { "reply time-out", Entry(TraceKind::Timeout, {}, 433, 433),
            { { TraceRow::kTime, "433.0" }, { TraceRow::kDirection, "reply time-out" } } },
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceRow row = DecodeTraceEntry(c.entry, 0, nullptr);
        for (int col = 0; col < TraceRow::kColumnCount; ++col) {
            std::string expected;
            for (const auto& [column, text] : c.cells)
                if (column == col)
                    expected = text;
            EXPECT_EQ(row.cells[static_cast<std::size_t>(col)], expected)
                << TraceRow::kHeaders[static_cast<std::size_t>(col)];
        }
        EXPECT_EQ(row.command, c.command);
        EXPECT_EQ(row.badCheck, c.badCheck);
        EXPECT_EQ(row.kind, c.entry.kind);
    }
}

TEST(TraceDecoderTest, TimesCountFromTheOriginAndSilenceFromThePreviousEntry)
{
    const TraceEntry request = Entry(TraceKind::Request, OnWire(Bytes("02 80 01 00")), 1009.167, 1100.0);
    const TraceEntry reply = Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 02 00 00")), 1120.25, 1200.0);
    EXPECT_EQ(DecodeTraceEntry(reply, 1000.0, &request).cells[TraceRow::kTime], "120.2");
    EXPECT_EQ(DecodeTraceEntry(reply, 1000.0, &request).cells[TraceRow::kSilence], "20.2");
    EXPECT_EQ(DecodeTraceEntry(request, 1000.0, nullptr).cells[TraceRow::kSilence], "");
}

TEST(TraceDecoderTest, FindFrameGivesTheFrameForExport)
{
    const auto frame = WithCheck(Bytes("86 a6 7c 00 12 34 01 02 00 00"));
    auto bytes = OnWire(Bytes("86 a6 7c 00 12 34 01 02 00 00"), 7);
    const auto f = FindFrame(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->preambles, 7u);
    EXPECT_EQ(f->offset, 7u);
    EXPECT_EQ(f->length, frame.size());
    EXPECT_TRUE(f->Complete());
    EXPECT_TRUE(f->checkGood);
    EXPECT_EQ(f->type, FrameType::Ack);
    EXPECT_TRUE(f->HasStatus());

    // An expansion byte is skipped before the command.
    const auto expanded = FindFrame(OnWire(Bytes("26 80 aa 01 00")));
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->expansionBytes, 1);
    EXPECT_EQ(expanded->command, 1);
    EXPECT_TRUE(expanded->checkGood);
    EXPECT_FALSE(FindFrame(Bytes("ff ff ff")));
}

TEST(TraceDecoderTest, CsvQuotesFieldsThatNeedIt)
{
    TraceRow row = TraceClearedRow(12.5);
    row.cells[TraceRow::kResponse] = "say \"hi\", twice";
    const TraceRow rows[] = { row };
    const std::string csv = TraceRowsCsv(rows);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
        "Time (ms),Silence (ms),Direction,Frame,Format,Master,Burst,Address,Command,Byte count,Response,"
        "Device status,Data,Check byte,Line errors");
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
        "12.5,,trace emptied,,,,,,by a search or connect,,\"say \"\"hi\"\", twice\",,,,\r\n");
}

} // namespace
} // namespace lw
