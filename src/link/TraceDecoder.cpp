/*
 * Turns recorded trace entries into rows of text cells for display and CSV export.
 * DecodeTraceEntry chooses its path by the entry's kind. Time-outs get only the time, direction
 * and line-error cells. Session entries go through the HART-IP datagram reader. Request and
 * reception bytes go through FindFrame, which hunts for a delimiter after preambles and parses the
 * frame from there; that frame's fields then fill the address, command, response, status, data and
 * check cells. TraceRowsCsv writes the header line, then each row's cells in column order.
 */
#include "TraceDecoder.h"

#include "DeviceStatus.h"
#include "Format.h"
#include "HartIpMessage.h"
#include "HexText.h"
#include "ResponseCodes.h"
#include "SerialPort.h"

#include <algorithm>
#include <utility>

namespace lw {

namespace {

// Each table entry whose bit is set in bits adds its name, in table order, separated by ", ". With
// the line-error table, bits 5 gives "parity, overrun". No set bit gives an empty string.
std::string JoinNames(std::uint8_t bits, std::span<const std::pair<std::uint8_t, std::string_view>> names)
{
    std::string out;
    for (const auto& [bit, name] : names) {
        if ((bits & bit) == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
    return BytesToHex(bytes, " ");
}

std::string_view DirectionText(TraceKind kind)
{
    switch (kind) {
    case TraceKind::Request:
        return "request sent";
    case TraceKind::Reception:
        return "frame received";
    case TraceKind::Timeout:
        return "reply time-out";
    case TraceKind::Session:
        return "HART-IP session";
    }
    // Reached only for a value outside the named enumerators; the direction cell is then empty.
    return "";
}

std::string_view FrameTypeText(FrameType type)
{
    switch (type) {
    case FrameType::Stx:
        return "STX";
    case FrameType::Ack:
        return "ACK";
    case FrameType::Back:
        return "BACK";
    }
    return "";
}

} // namespace

std::optional<FoundFrame> FindFrame(std::span<const std::uint8_t> bytes)
{
    // ffCount counts every 0xFF seen so far, not only consecutive ones, so other bytes between
    // preambles do not reset it. A delimiter byte seen before two 0xFF is passed over.
    int ffCount = 0;
    std::size_t pos = 0;
    for (; pos < bytes.size(); ++pos) {
        const std::uint8_t b = bytes[pos];
        if (b == 0xFF) {
            ++ffCount;
            continue;
        }
        if (ffCount >= 2 && IsFrameDelimiter(b))
            break;
    }
    // No delimiter followed the second 0xFF, so there is no frame.
    if (pos >= bytes.size())
        return std::nullopt;
    FoundFrame f;
    static_cast<FrameView&>(f) = *ParseFrame(bytes.subspan(pos));
    f.offset = pos;
    // Every 0xFF before the delimiter counts, wherever it sits: with d a delimiter byte, FF 00 FF
    // FF d gives offset 4 and preambles 3.
    f.preambles = static_cast<std::size_t>(
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos), std::uint8_t { 0xFF }));
    return f;
}

std::string ResponseCodeText(std::uint8_t code, std::uint8_t command)
{
    // Bit 7 set means the byte holds communication error flags rather than a response code, so it
    // is shown in hex followed by the names of the flags it carries.
    if ((code & FrameView::kCommErrorBit) != 0) {
        std::string flags;
        for (const std::string_view name : CommunicationErrorNames(code))
            flags += (flags.empty() ? "" : ", ") + std::string(name);
        return Format("%02x communication error%s%s", code, flags.empty() ? "" : ": ", flags.c_str());
    }
    // Other codes are printed in decimal, followed by the words ResponseCodeMessage gives for that
    // code under this command.
    if (code == 0)
        return "0 ok";
    const std::string_view text = ResponseCodeMessage(code, command);
    // The %.*s form is used because a string_view need not end in a null character.
    return Format("%u %.*s", code, static_cast<int>(text.size()), text.data());
}

std::string LineErrorText(std::uint8_t flags, std::uint8_t position)
{
    static constexpr std::pair<std::uint8_t, std::string_view> kErrors[] = {
        { kParityError, "parity" },
        { kFramingError, "framing" },
        { kOverrunError, "overrun" },
        { kOverflowError, "queue overflow" },
    };
    std::string out = JoinNames(flags, kErrors);
    // A position of 0xFF adds nothing. Other positions are added only when some flag was named:
    // flags 2 with position 5 gives "framing after byte 5".
    if (!out.empty() && position != 0xFF)
        out += Format(" after byte %u", position);
    return out;
}

namespace {

// A HART-IP session message: its type, its name, its status and its body.
TraceRow DecodeSessionMessage(std::span<const std::uint8_t> bytes, TraceRow& row)
{
    auto& c = row.cells;
    hartip::Message m;
    // A datagram the reader rejects is shown whole, in hex, under "malformed".
    if (!hartip::ReadDatagram(bytes, m)) {
        c[TraceRow::kFrame] = "malformed";
        c[TraceRow::kData] = Hex(bytes);
        return row;
    }
    c[TraceRow::kFrame] = hartip::MessageTypeName(m.header.type);
    c[TraceRow::kCommand] = hartip::MessageIdName(m.header.id);
    c[TraceRow::kByteCount] = Format("%u", static_cast<unsigned>(m.header.byteCount));
    // Requests carry no status worth showing. For a session initiate that did not succeed, the
    // status is also put into words.
    if (m.header.type != hartip::MessageType::Request) {
        c[TraceRow::kResponse] = Format("status %u", static_cast<unsigned>(m.header.status));
        if (m.header.id == hartip::MessageId::SessionInitiate && m.header.status != hartip::kSuccess)
            c[TraceRow::kResponse] += ": " + hartip::SessionStatusText(m.header.status);
    }
    c[TraceRow::kData] = Format("sequence %u", static_cast<unsigned>(m.header.sequence));
    if (!m.body.empty())
        c[TraceRow::kData] += ": " + Hex(m.body);
    return row;
}

} // namespace

TraceRow DecodeTraceEntry(
    const TraceEntry& entry, double originMs, const TraceEntry* previous, std::optional<FoundFrame>* frame)
{
    TraceRow row;
    row.kind = entry.kind;
    auto& c = row.cells;
    // Times count from the trace origin with one decimal. The silence runs from the previous
    // entry's end to this entry's start: an end at 100.0 and a start at 112.34 give "12.3".
    c[TraceRow::kTime] = Format("%.1f", entry.startMs - originMs);
    if (previous != nullptr)
        c[TraceRow::kSilence] = Format("%.1f", entry.startMs - previous->endMs);
    c[TraceRow::kDirection] = DirectionText(entry.kind);
    if (entry.notTheReply)
        c[TraceRow::kDirection] += " (not the reply)";
    c[TraceRow::kLineErrors] = LineErrorText(entry.errorFlags, entry.errorPosition);
    row.lineError = entry.errorFlags != 0;
    // A time-out row stops after the time, direction and line-error cells.
    if (entry.kind == TraceKind::Timeout)
        return row;
    if (entry.kind == TraceKind::Session)
        return DecodeSessionMessage(entry.bytes, row);

    std::optional<FoundFrame> local;
    // f refers to the caller's optional when one is given, so the frame found also reaches the
    // caller; otherwise it goes into a local that is discarded.
    std::optional<FoundFrame>& f = frame != nullptr ? *frame : local;
    f = FindFrame(entry.bytes);
    // With no frame found, all the entry's bytes go into the data cell as hex.
    if (!f) {
        c[TraceRow::kFrame] = "none";
        c[TraceRow::kData] = Hex(entry.bytes);
        return row;
    }
    c[TraceRow::kFrame] = FrameTypeText(f->type);
    c[TraceRow::kFormat] = f->longAddress ? "long" : "short";
    if (f->expansionBytes > 0)
        c[TraceRow::kFormat] += Format(" +%d expansion", f->expansionBytes);
    if (!f->address.empty()) {
        c[TraceRow::kMaster] = f->primaryMaster ? "primary" : "secondary";
        c[TraceRow::kBurst] = f->burst ? "burst" : "";
        // The master and burst bits have their own columns: the address is what is left.
        std::vector<std::uint8_t> address = f->address;
        address[0] &= static_cast<std::uint8_t>(~(FrameView::kMasterBit | FrameView::kBurstBit));
        c[TraceRow::kAddress] = Hex(address);
    }
    // A command of -1 means none arrived; row.command then stays -1 too.
    if (f->command >= 0) {
        row.command = f->command;
        c[TraceRow::kCommand] = Format("%d", f->command);
    }
    if (f->byteCount >= 0)
        c[TraceRow::kByteCount] = Format("%d", f->byteCount);
    // The device status cell is filled only when the response code is one that carries a status;
    // otherwise it is left empty.
    if (const auto code = f->ResponseCode()) {
        c[TraceRow::kResponse] = ResponseCodeText(*code, static_cast<std::uint8_t>(f->command));
        if (const auto status = f->DeviceStatus())
            c[TraceRow::kDeviceStatus]
                = CarriesDeviceStatus(*code) ? DeviceStatusFlagNames(*status, ", ", LetterCase::Lower) : "";
    }
    const std::span<const std::uint8_t> data = f->CommandData();
    c[TraceRow::kData] = Hex(data);
    // Bytes left after the frame's end follow a "+": data 01 02 with one trailing 00 gives "01 02
    // + 00".
    const std::size_t end = f->offset + f->length;
    if (end < entry.bytes.size()) {
        if (!c[TraceRow::kData].empty())
            c[TraceRow::kData] += ' ';
        c[TraceRow::kData] += "+ " + Hex(std::span(entry.bytes).subspan(end));
    }
    // A frame that arrived only in part has no check byte to judge, so it is shown as "cut short"
    // and still counts as a bad check.
    if (f->Complete()) {
        c[TraceRow::kCheck] = f->checkGood ? "good" : "bad";
        row.badCheck = !f->checkGood;
    } else {
        c[TraceRow::kCheck] = "cut short";
        row.badCheck = true;
    }
    return row;
}

TraceRow TraceClearedRow(double atMs)
{
    TraceRow row;
    row.cleared = true;
    // The time is written as given, without subtracting an origin.
    row.cells[TraceRow::kTime] = Format("%.1f", atMs);
    row.cells[TraceRow::kDirection] = "trace emptied";
    row.cells[TraceRow::kCommand] = "by a search or connect";
    return row;
}

std::string TraceRowsCsv(std::span<const TraceRow> rows)
{
    std::string out;
    // The lambda takes either the header array or a row's cells. Each cell goes through CsvField,
    // and every line ends in CR LF.
    auto line = [&](auto cells) {
        bool first = true;
        for (const auto& cell : cells) {
            if (!first)
                out += ',';
            first = false;
            out += CsvField(cell);
        }
        out += "\r\n";
    };
    line(TraceRow::kHeaders);
    for (const TraceRow& row : rows)
        line(row.cells);
    return out;
}

} // namespace lw
