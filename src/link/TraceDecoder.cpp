#include "TraceDecoder.h"

#include "Format.h"
#include "ResponseCodes.h"
#include "SerialPort.h"

#include <algorithm>
#include <utility>

namespace lw {

namespace {

constexpr std::uint8_t kMasterBit = 0x80;
constexpr std::uint8_t kBurstBit = 0x40;

struct NamedCommand {
    int number;
    std::string_view name;
};

const NamedCommand kCommandNames[] = {
    // Universal commands.
    { 0, "Read Unique Identifier" },
    { 1, "Read Primary Variable" },
    { 2, "Read Loop Current and Percent of Range" },
    { 3, "Read Dynamic Variables and Loop Current" },
    { 6, "Write Polling Address" },
    { 7, "Read Loop Configuration" },
    { 8, "Read Dynamic Variable Classifications" },
    { 9, "Read Device Variables with Status" },
    { 11, "Read Unique Identifier Associated with Tag" },
    { 12, "Read Message" },
    { 13, "Read Tag, Descriptor, Date" },
    { 14, "Read Primary Variable Transducer Information" },
    { 15, "Read Device Information" },
    { 16, "Read Final Assembly Number" },
    { 17, "Write Message" },
    { 18, "Write Tag, Descriptor, Date" },
    { 19, "Write Final Assembly Number" },
    { 20, "Read Long Tag" },
    { 21, "Read Unique Identifier Associated with Long Tag" },
    { 22, "Write Long Tag" },
    { 38, "Reset Configuration Changed Flag" },
    { 48, "Read Additional Device Status" },
    // Common-practice commands.
    { 33, "Read Device Variables" },
    { 34, "Write Primary Variable Damping Value" },
    { 35, "Write Primary Variable Range Values" },
    { 36, "Set Primary Variable Upper Range Value" },
    { 37, "Set Primary Variable Lower Range Value" },
    { 40, "Enter/Exit Fixed Current Mode" },
    { 41, "Perform Self Test" },
    { 42, "Perform Device Reset" },
    { 43, "Set Primary Variable Zero" },
    { 44, "Write Primary Variable Units" },
    { 45, "Trim Loop Current Zero" },
    { 46, "Trim Loop Current Gain" },
    { 47, "Write Primary Variable Transfer Function" },
    { 49, "Write Primary Variable Transducer Serial Number" },
    { 50, "Read Dynamic Variable Assignments" },
    { 51, "Write Dynamic Variable Assignments" },
    { 53, "Write Device Variable Units" },
    { 54, "Read Device Variable Information" },
    { 59, "Write Number of Response Preambles" },
    { 103, "Write Burst Period" },
    { 104, "Write Burst Trigger" },
    { 105, "Read Burst Mode Configuration" },
    { 107, "Write Burst Device Variables" },
    { 108, "Write Burst Mode Command Number" },
    { 109, "Burst Mode Control" },
    // The transmitter's own commands, by what this tool sends them for.
    { 128, "Read Sensor Trim Points" },
    { 130, "Upper Sensor Trim" },
    { 131, "Lower Sensor Trim" },
    { 134, "Write Display Mode" },
    { 135, "Write Alarm Direction" },
    { 165, "Read Display Mode" },
    { 172, "Read Software Version" },
    { 192, "Write Protection Mode" },
    { 193, "Write Long Address" },
    { 213, "Read Converter Values" },
    { 214, "Read OUT Range" },
    { 215, "Write OUT Range" },
    { 218, "Read Low Cutoff" },
    { 219, "Write Low Cutoff" },
    { 221, "Read Alarm Currents" },
    { 222, "Write Alarm Currents" },
    { 223, "Read Saturation Currents" },
    { 224, "Write Saturation Currents" },
    { 227, "Write Manufacturer Identification" },
};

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
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += Format("%02x", b);
    }
    return out;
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
    }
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
    int ffCount = 0;
    std::size_t pos = 0;
    FoundFrame f;
    for (; pos < bytes.size(); ++pos) {
        const std::uint8_t b = bytes[pos];
        if (b == 0xFF) {
            ++ffCount;
            continue;
        }
        const int low = b & 0x07;
        if (ffCount >= 2 && (low == 1 || low == 2 || low == 6))
            break;
    }
    if (pos >= bytes.size())
        return std::nullopt;

    f.offset = pos;
    f.preambles = static_cast<std::size_t>(
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos), std::uint8_t { 0xFF }));
    f.delimiter = bytes[pos];
    const int low = f.delimiter & 0x07;
    f.type = low == 1 ? FrameType::Back : low == 2 ? FrameType::Stx : FrameType::Ack;
    f.longAddress = (f.delimiter & 0x80) != 0;
    f.expansionBytes = (f.delimiter >> 5) & 0x03;

    const std::span<const std::uint8_t> rest = bytes.subspan(pos);
    const std::size_t addressLength = f.longAddress ? 5 : 1;
    std::size_t i = 1;
    std::uint8_t xorSum = f.delimiter;
    auto take = [&](std::uint8_t& out) {
        if (i >= rest.size())
            return false;
        out = rest[i++];
        xorSum ^= out;
        return true;
    };

    std::uint8_t b = 0;
    for (std::size_t a = 0; a < addressLength && take(b); ++a)
        f.address.push_back(b);
    if (!f.address.empty()) {
        f.primaryMaster = (f.address[0] & kMasterBit) != 0;
        f.burst = (f.address[0] & kBurstBit) != 0;
    }
    bool whole = f.address.size() == addressLength;
    for (int e = 0; whole && e < f.expansionBytes; ++e)
        whole = take(b);
    if (whole && take(b))
        f.command = b;
    if (f.command >= 0 && take(b))
        f.byteCount = b;
    for (int d = 0; d < f.byteCount && take(b); ++d)
        f.data.push_back(b);
    if (f.byteCount >= 0 && static_cast<int>(f.data.size()) == f.byteCount && i < rest.size()) {
        f.checkByte = rest[i];
        f.checkGood = rest[i] == xorSum;
        ++i;
    }
    f.length = i;
    return f;
}

std::string_view CommandName(int command)
{
    for (const NamedCommand& c : kCommandNames)
        if (c.number == command)
            return c.name;
    return {};
}

std::string ResponseCodeText(std::uint8_t code, std::uint8_t command)
{
    if ((code & 0x80) != 0) {
        static constexpr std::pair<std::uint8_t, std::string_view> kCommErrors[] = {
            { 0x40, "parity" },
            { 0x20, "overrun" },
            { 0x10, "framing" },
            { 0x08, "check byte" },
            { 0x02, "buffer overflow" },
        };
        const std::string flags = JoinNames(code, kCommErrors);
        return Format("%02x communication error%s%s", code, flags.empty() ? "" : ": ", flags.c_str());
    }
    if (code == 0)
        return "0 ok";
    const std::string_view text = ResponseCodeMessage(code, command);
    return Format("%u %.*s", code, static_cast<int>(text.size()), text.data());
}

std::string DeviceStatusText(std::uint8_t status)
{
    static constexpr std::pair<std::uint8_t, std::string_view> kFlags[] = {
        { 0x80, "device malfunction" },
        { 0x40, "configuration changed" },
        { 0x20, "cold start" },
        { 0x10, "more status available" },
        { 0x08, "loop current fixed" },
        { 0x04, "loop current saturated" },
        { 0x02, "non-primary variable out of limits" },
        { 0x01, "primary variable out of limits" },
    };
    return JoinNames(status, kFlags);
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
    if (!out.empty() && position != 0xFF)
        out += Format(" after byte %u", position);
    return out;
}

TraceRow DecodeTraceEntry(const TraceEntry& entry, double originMs, const TraceEntry* previous)
{
    TraceRow row;
    row.kind = entry.kind;
    auto& c = row.cells;
    c[TraceRow::kTime] = Format("%.1f", entry.startMs - originMs);
    if (previous != nullptr)
        c[TraceRow::kSilence] = Format("%.1f", entry.startMs - previous->endMs);
    c[TraceRow::kDirection] = DirectionText(entry.kind);
    if (entry.notTheReply)
        c[TraceRow::kDirection] += " (not the reply)";
    c[TraceRow::kLineErrors] = LineErrorText(entry.errorFlags, entry.errorPosition);
    row.lineError = entry.errorFlags != 0;
    if (entry.kind == TraceKind::Timeout)
        return row;

    const std::optional<FoundFrame> f = FindFrame(entry.bytes);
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
        address[0] &= static_cast<std::uint8_t>(~(kMasterBit | kBurstBit));
        c[TraceRow::kAddress] = Hex(address);
    }
    if (f->command >= 0) {
        row.command = f->command;
        const std::string_view name = CommandName(f->command);
        c[TraceRow::kCommand] = Format("%d", f->command);
        if (!name.empty())
            c[TraceRow::kCommand] += Format(" %.*s", static_cast<int>(name.size()), name.data());
    }
    if (f->byteCount >= 0)
        c[TraceRow::kByteCount] = Format("%d", f->byteCount);
    std::span<const std::uint8_t> data = f->data;
    if (f->type != FrameType::Stx && !data.empty()) {
        c[TraceRow::kResponse] = ResponseCodeText(data[0], static_cast<std::uint8_t>(f->command));
        if (data.size() >= 2)
            c[TraceRow::kDeviceStatus] = (data[0] & 0x80) != 0 ? "" : DeviceStatusText(data[1]);
        data = data.subspan(std::min<std::size_t>(2, data.size()));
    }
    c[TraceRow::kData] = Hex(data);
    const std::size_t end = f->offset + f->length;
    if (end < entry.bytes.size()) {
        if (!c[TraceRow::kData].empty())
            c[TraceRow::kData] += ' ';
        c[TraceRow::kData] += "+ " + Hex(std::span(entry.bytes).subspan(end));
    }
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
    row.cells[TraceRow::kTime] = Format("%.1f", atMs);
    row.cells[TraceRow::kDirection] = "trace emptied";
    row.cells[TraceRow::kCommand] = "by a search or connect";
    return row;
}

std::string TraceRowsCsv(std::span<const TraceRow> rows)
{
    std::string out;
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
