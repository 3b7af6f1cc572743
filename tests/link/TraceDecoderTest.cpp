// Trace entries decoded into the frames and rows the line monitor shows and exports (the
// command names and decoded data: tests/catalogue/FrameTextTest.cpp).
#include "TraceDecoder.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::Entry;
using test::OnWire;
using test::WithCheck;

// Time counts from the origin: 1120.25 − 1000 = 120.25, shown with one decimal. Silence is the gap
// from the previous entry's end: 1120.25 − 1100 = 20.25. With no previous entry, silence is empty.
TEST(TraceDecoderTest, TimesCountFromTheOriginAndSilenceFromThePreviousEntry)
{
    const TraceEntry request = Entry(TraceKind::Request, OnWire(Bytes("02 80 01 00")), 1009.167, 1100.0);
    const TraceEntry reply = Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 02 00 00")), 1120.25, 1200.0);
    EXPECT_EQ(DecodeTraceEntry(reply, 1000.0, &request).cells[TraceRow::kTime], "120.2");
    EXPECT_EQ(DecodeTraceEntry(reply, 1000.0, &request).cells[TraceRow::kSilence], "20.2");
    EXPECT_EQ(DecodeTraceEntry(request, 1000.0, nullptr).cells[TraceRow::kSilence], "");
}

// With seven preambles, the delimiter sits at offset 7. Delimiter 0x86 makes the frame an ACK, and
// a byte count of 2 makes room for the response code and device status.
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

// Lines end with CRLF. A field holding a quote or comma is enclosed in quotes with its inner
// quotes doubled. A cleared row puts its text in the Direction and Command columns.
TEST(TraceDecoderTest, CsvQuotesFieldsThatNeedIt)
{
    TraceRow row = TraceClearedRow(12.5);
    row.cells[TraceRow::kResponse] = "say \"hi\", twice";
    const TraceRow rows[] = { row };
    const std::string csv = TraceRowsCsv(rows);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
        "Time (ms),Silence (ms),Direction,Frame,Format,Master,Burst,Address,Command,Byte count,Response,"
        "Device status,Data,Check byte,Line errors,Decoded data");
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
        "12.5,,trace emptied,,,,,,by a search or connect,,\"say \"\"hi\"\", twice\",,,,,\r\n");
}

} // namespace
} // namespace lw
