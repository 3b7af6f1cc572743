// Trace entries decoded into the rows the line monitor shows and exports: the frame, the
// command's name, and its data in hex and decoded by the catalogue's layouts.
#include "FrameText.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lw {
namespace {

using test::Bytes;
using test::Entry;
using test::OnWire;

// One row case: the entry to decode, the cells it must fill, and the command number and bad-check
// flag the row must report.
struct RowCase {
    const char* name;
    TraceEntry entry;
    // Expected cells by column; columns not named must be empty.
    std::vector<std::pair<TraceRow::Column, std::string>> cells;
    // Stays at -1 for entries that carry no frame, such as the noise, the lone 0xFF and the
    // time-out.
    int command = -1;
    bool badCheck = false;
};

TEST(FrameText, DecodesEntriesIntoCells)
{
    // Line errors live on the entry, not in its bytes: the two flags print as "parity, overrun",
    // and the position prints as "after byte 2".
    TraceEntry lineErrors = Entry(TraceKind::Reception, Bytes("ff ff 00 13"), 10, 12);
    lineErrors.errorFlags = kParityError | kOverrunError;
    lineErrors.errorPosition = 2;
    // Flipping one bit of the last byte on the wire leaves the frame decodable. Only the check
    // cell turns to "bad" and badCheck to true.
    TraceEntry badCheck = Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 06 00 00 42 c8 00 00")), 10, 20);
    badCheck.bytes.back() ^= 0x01;

    // The cases cover the STX, ACK and BACK delimiters, short and long addresses, both masters,
    // burst frames, and trailing bytes marked with "+". They also cover a bad check, and a frame
    // cut short that keeps its partial data and also sets badCheck. Entries with no frame fill
    // only time, direction, data and line errors.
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
                { TraceRow::kData, "3f 80 00 00" }, { TraceRow::kCheck, "good" },
                { TraceRow::kDecoded, "damping 1 s" } },
            34 },
        { "reply to command 1 with its data decoded",
            Entry(TraceKind::Reception, OnWire(Bytes("06 80 01 07 00 40 0c 41 48 00 00")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "primary" }, { TraceRow::kAddress, "00" },
                { TraceRow::kCommand, "1 Read Primary Variable" }, { TraceRow::kByteCount, "7" },
                { TraceRow::kResponse, "0 ok" }, { TraceRow::kDeviceStatus, "configuration changed" },
                { TraceRow::kData, "0c 41 48 00 00" }, { TraceRow::kCheck, "good" },
                { TraceRow::kDecoded, "PV +1.2500e+01 kPa" } },
            1 },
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
            Entry(TraceKind::Reception, OnWire(Bytes("06 01 d5 02 41 00")), 10, 20),
            { { TraceRow::kTime, "10.0" }, { TraceRow::kDirection, "frame received" }, { TraceRow::kFrame, "ACK" },
                { TraceRow::kFormat, "short" }, { TraceRow::kMaster, "secondary" }, { TraceRow::kAddress, "01" },
                { TraceRow::kCommand, "213 Read Converter Values" }, { TraceRow::kByteCount, "2" },
                { TraceRow::kResponse, "65 Unknown error!" }, { TraceRow::kCheck, "good" } },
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
                // The frame's two data bytes are the response code and status, so the data cell
                // holds only the byte pushed after the frame, shown as "+ 55".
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
        // Every case passes the same further arguments, so the cells depend on the entry alone.
        // The time cell prints the entry's first time with one decimal: 10 gives "10.0" whether
        // the second time is 12 or 20.
        const TraceRow row = DescribeTraceEntry(c.entry, 0, nullptr);
        // Walking every column, not just the named ones, catches a cell that is filled when the
        // case expects it empty.
        for (int col = 0; col < TraceRow::kColumnCount; ++col) {
            std::string expected;
            // If a case named a column twice, the last text would win.
            for (const auto& [column, text] : c.cells)
                if (column == col)
                    expected = text;
            // The header in the failure message tells which column differed.
            EXPECT_EQ(row.cells[static_cast<std::size_t>(col)], expected)
                << TraceRow::kHeaders[static_cast<std::size_t>(col)];
        }
        EXPECT_EQ(row.command, c.command);
        EXPECT_EQ(row.badCheck, c.badCheck);
        // The row keeps the entry's kind as it was.
        EXPECT_EQ(row.kind, c.entry.kind);
    }
}

// A short frame to or from polling address 0: a request (STX) or a reply (ACK) with its data.
FoundFrame Frame(bool reply, int command, const std::vector<std::uint8_t>& data)
{
    // 0x06 and 0x02 are the delimiters the row table names ACK and STX. 0x80 is the address byte
    // that table shows as the primary master at address 00.
    std::vector<std::uint8_t> frame { static_cast<std::uint8_t>(reply ? 0x06 : 0x02), 0x80,
        static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(data.size()) };
    frame.insert(frame.end(), data.begin(), data.end());
    // FindFrame's result is dereferenced unchecked, so every frame built here must be whole once
    // OnWire has put it on the wire.
    return *FindFrame(OnWire(frame));
}

// Encodes values with the catalogue's own request layout, so a write's bytes can stand in for a
// reply carrying the same fields, as command 18's do for 13. The command must be in the catalogue
// and the values must fill its layout, since neither result is checked.
std::vector<std::uint8_t> Request(int command, const Fields& values)
{
    return *FindCommandLayout(command)->BuildRequest(values);
}

// Puts the response code and a zero status byte in front of the data, matching the payload shape
// that starts at the response code.
std::vector<std::uint8_t> Reply(std::vector<std::uint8_t> data, std::uint8_t responseCode = 0)
{
    data.insert(data.begin(), { responseCode, 0x00 });
    return data;
}

// FrameDataText decodes a frame's data with its command's request or reply layout. A reply with an
// error code still shows its data. The text is empty when the data is too short for the layout,
// when the command is not in the catalogue, or when the layout shows nothing, as with an access
// key alone.
TEST(FrameText, DataDecodedByTheCatalogueLayouts)
{
    // The date bytes 124, 3, 15 print as 2024-03-15, so the year byte counts from 1900.
    const Fields tagRecord { { "tag", std::string("PT-101") }, { "descriptor", std::string("BOILER FEED") },
        { "date", DateBytes { 124, 3, 15 } } };
    const struct {
        const char* name;
        FoundFrame frame;
        std::string text;
    } cases[] = {
        { "readings with the unit of the same reply", Frame(true, 2, Reply(Bytes("41 40 00 00 42 48 00 00"))),
            "current +1.2000e+01 mA, percent +5.0000e+01 %" },
        { "texts and a date", Frame(true, 13, Reply(Request(18, tagRecord))),
            "tag PT-101, descriptor BOILER FEED, date 2024-03-15" },
        { "a range in the reply's unit, the unit not shown by itself",
            Frame(true, 15, Reply(Bytes("00 01 0c 42 c8 00 00 00 00 00 00 3f 00 00 00 00 00"))),
            "alarm direction 0, transfer function 1, range 0…100 kPa, damping 0.5 s, write protect 0, "
            "distributor 0" },
        { "an OUT value and range in the OUT unit",
            Frame(true, 214, Reply(Bytes("13 42 48 00 00 00 00 00 00 42 c8 00 00"))),
            "OUT +5.0000e+01 m3/h, OUT range 0…100 m3/h" },
        { "the identity", Frame(true, 0, Reply(Bytes("fe 5a 7c 05 07 01 02 03 00 00 12 34"))),
            "expansion 254, manufacturer 90, device type 124, request preambles 5, universal revision 7, "
            "device revision 1, software revision 2, hardware revision 3, flags 0, device ID 001234" },
        { "a reply with an error code still shows the data it carries",
            Frame(true, 35, Reply(Bytes("0c 42 c8 00 00 00 00 00 00"), 14)), "range 0…100 kPa" },
        { "a request's fields", Frame(false, 222, Request(222, { { "low", 3.6f }, { "high", 21.0f } })),
            "currents 3.6…21 mA" },
        { "a unit alone", Frame(false, 44, Bytes("0c")), "unit kPa" },
        { "a polling address", Frame(false, 6, Bytes("05")), "polling address 5" },
        { "the additional status of an older instrument: the maker's six bytes",
            Frame(true, 48, Reply(Bytes("01 00 00 00 00 80"))),
            "device specific 0 1, device specific 1 0, device specific 2 0, device specific 3 0, device specific 4 0, "
            "device specific 5 128" },
        { "text of one byte per character",
            Frame(false, 22, Request(22, { { "long-tag", std::string("Z\xc3\xbcrich line 4") } })),
            "long tag Z\xc3\xbcrich line 4" },
        { "control characters from the line do not reach the cell",
            Frame(true, 20, Reply(Request(22, { { "long-tag", std::string("A\tB\r\nC") } }))), "long tag A?B??C" },
        { "an access key alone shows nothing", Frame(false, 172, Request(172, {})), "" },
        { "a reply too short for its layout", Frame(true, 15, Reply(Bytes("00 01 0c"))), "" },
        { "a request too short for its layout", Frame(false, 35, Bytes("0c 42 c8")), "" },
        { "a command not in the catalogue", Frame(true, 3, Reply(Bytes("41 40 00 00"))), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameDataText(c.frame), c.text) << c.name;

    // Named commands beyond the catalogue's; an unknown number has no name.
    EXPECT_EQ(CommandName(1), FindCommandLayout(1)->name);
    EXPECT_EQ(CommandName(48), "Read Additional Device Status");
    // With no name, the trace row for command 127 shows only the bare number.
    EXPECT_EQ(CommandName(127), "");
}

} // namespace
} // namespace lw
