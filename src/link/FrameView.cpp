/*
 * Decodes HART frames from raw bytes. The delimiter's bits decide the address length, the
 * expansion count and the frame kind. FrameHeaderLength and FrameLength tell a byte reader how
 * much of a frame it still needs. ParseFrame copies whatever fields have arrived into a FrameView
 * and compares the check byte with a running XOR of each field's CheckByte. The FrameView methods
 * then split a reply's data into response code, device status and command data.
 */
#include "FrameView.h"

#include "HartCodec.h"

#include <algorithm>

namespace lw {

namespace {
constexpr std::uint8_t kLongAddressBit = 0x80; // delimiter
constexpr int kExpansionShift = 5; // delimiter bits 5-6
constexpr int kPhysicalLayerShift = 3; // delimiter bits 3-4
constexpr std::uint8_t kTypeMask = 0x07; // delimiter bits 0-2
constexpr std::uint8_t kBackType = 1;
constexpr std::uint8_t kStxType = 2;
constexpr std::uint8_t kAckType = 6;

// Bit 7 set gives the 5-byte long address; otherwise the 1-byte short address.
std::size_t AddressLength(std::uint8_t delimiter)
{
    return (delimiter & kLongAddressBit) != 0 ? FrameView::kLongAddressLength : FrameView::kShortAddressLength;
}

// Yields 0..3; for example, delimiter 0x82 gives (0x82 >> 5) & 3 = 0.
int ExpansionCount(std::uint8_t delimiter)
{
    return (delimiter >> kExpansionShift) & 0x03;
}
} // namespace

bool IsFrameDelimiter(std::uint8_t byte)
{
    const std::uint8_t type = byte & kTypeMask;
    return type == kBackType || type == kStxType || type == kAckType;
}

std::size_t FrameHeaderLength(std::uint8_t delimiter)
{
    // delimiter, address, expansion, command, byte count
    return 1 + AddressLength(delimiter) + static_cast<std::size_t>(ExpansionCount(delimiter)) + 2;
}

// Worked example: delimiter 0x82 gives a header of 1 + 5 + 0 + 2 = 8; if start[7] is 3, the frame
// is 8 + 3 + 1 = 12 bytes.
std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> start)
{
    if (start.empty() || !IsFrameDelimiter(start[0]))
        return std::nullopt;
    const std::size_t header = FrameHeaderLength(start[0]);
    if (start.size() < header)
        return std::nullopt;
    // The byte count is the header's last byte, so header - 1 indexes it.
    return header + start[header - 1] + 1; // the check byte ends the frame
}

std::optional<FrameView> ParseFrame(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || !IsFrameDelimiter(bytes[0]))
        return std::nullopt;
    FrameView f;
    f.delimiter = bytes[0];
    const std::uint8_t type = f.delimiter & kTypeMask;
    // IsFrameDelimiter has already passed, so any kind other than BACK or STX is ACK.
    f.type = type == kBackType ? FrameType::Back : type == kStxType ? FrameType::Stx : FrameType::Ack;
    f.longAddress = (f.delimiter & kLongAddressBit) != 0;
    f.physicalLayer = (f.delimiter >> kPhysicalLayerShift) & 0x03;
    f.expansionBytes = ExpansionCount(f.delimiter);

    std::size_t i = 1;
    std::uint8_t sum = f.delimiter;
    // Up to `count` more bytes into `out`; false when the bytes ended first.
    auto take = [&](std::size_t count, std::vector<std::uint8_t>& out) {
        // Since i never exceeds bytes.size(), the subtraction cannot wrap, and the copy stops at
        // the last byte that arrived.
        const std::size_t n = std::min(count, bytes.size() - i);
        out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
        sum ^= CheckByte(out);
        i += n;
        // A short copy still keeps the partial bytes in `out`, but it breaks the chain below.
        return n == count;
    };
    auto takeOne = [&](int& out) {
        if (i >= bytes.size())
            return false;
        out = bytes[i];
        sum ^= bytes[i++];
        return true;
    };

    const bool addressWhole = take(AddressLength(f.delimiter), f.address);
    if (!f.address.empty()) {
        f.primaryMaster = (f.address[0] & FrameView::kMasterBit) != 0;
        f.burst = (f.address[0] & FrameView::kBurstBit) != 0;
    }
    // Each step runs only when the one before got all its bytes. A frame cut short keeps its
    // defaults (command and byteCount -1, no check byte) for the fields never reached. byteCount
    // is non-negative by the time it is used as a count.
    if (addressWhole && take(static_cast<std::size_t>(f.expansionBytes), f.expansion) && takeOne(f.command)
        && takeOne(f.byteCount) && take(static_cast<std::size_t>(f.byteCount), f.data) && i < bytes.size()) {
        f.checkByte = bytes[i];
        f.checkGood = bytes[i] == sum;
        ++i;
    }
    // This counts only the bytes the frame used, so later bytes in the span are not counted.
    f.length = i;
    return f;
}

std::vector<std::uint8_t> FrameView::BareAddress() const
{
    // A whole address is non-empty, so bare[0] below is valid.
    if (!AddressWhole())
        return {};
    std::vector<std::uint8_t> bare = address;
    bare[0] &= static_cast<std::uint8_t>(~(kMasterBit | kBurstBit));
    return bare;
}

std::optional<std::uint8_t> FrameView::ResponseCode() const
{
    // Only ACK and BACK frames carry a response code, and only once data byte 0 has arrived.
    if (type == FrameType::Stx || data.empty())
        return std::nullopt;
    return data[0];
}

std::optional<std::uint8_t> FrameView::DeviceStatus() const
{
    if (!HasStatus())
        return std::nullopt;
    return data[1];
}

std::optional<std::uint8_t> FrameView::CommunicationError() const
{
    const auto code = ResponseCode();
    if (!code || (*code & kCommErrorBit) == 0)
        return std::nullopt;
    return *code;
}

std::span<const std::uint8_t> FrameView::CommandData() const
{
    if (type == FrameType::Stx)
        return data;
    // The min keeps the subspan in range: data of 0 or 1 bytes gives an empty span.
    return std::span(data).subspan(std::min<std::size_t>(2, data.size()));
}

std::vector<std::string_view> CommunicationErrorNames(std::uint8_t flags)
{
    // The table's order sets the order of the names returned.
    static constexpr struct {
        std::uint8_t bit;
        std::string_view name;
    } kFlags[] = {
        { 0x40, "parity" },
        { 0x20, "overrun" },
        { 0x10, "framing" },
        { 0x08, "check byte" },
        { 0x02, "buffer overflow" },
    };
    std::vector<std::string_view> names;
    for (const auto& flag : kFlags)
        if ((flags & flag.bit) != 0)
            names.push_back(flag.name);
    return names;
}

} // namespace lw
