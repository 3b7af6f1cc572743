#pragma once

#include "FrameTrace.h"
#include "FrameView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// A HART frame found in the bytes of a trace entry, as far as it arrived.
struct FoundFrame : FrameView {
    std::size_t preambles = 0; // 0xFF bytes before the delimiter
    std::size_t offset = 0; // the delimiter's position
};

// Looks for the first frame: two 0xFF bytes (not necessarily in a row) and then a delimiter
// of kind STX, ACK or BACK, the way the receiver's decoder hunts. Nothing when no delimiter.
std::optional<FoundFrame> FindFrame(std::span<const std::uint8_t> bytes);

// "0 ok", "3 Passed parameter too large.", or the communication error flags when bit 7 is set.
std::string ResponseCodeText(std::uint8_t code, std::uint8_t command);
// The port's receive errors by name and where they were seen; empty when none.
std::string LineErrorText(std::uint8_t flags, std::uint8_t position);

// One trace entry decoded for display and export, all cells as text.
struct TraceRow {
    enum Column : int {
        kTime,
        kSilence,
        kDirection,
        kFrame,
        kFormat,
        kMaster,
        kBurst,
        kAddress,
        kCommand,
        kByteCount,
        kResponse,
        kDeviceStatus,
        kData,
        kCheck,
        kLineErrors,
        kDecoded,
        kColumnCount
    };
    static constexpr std::array<std::string_view, kColumnCount> kHeaders
        = { "Time (ms)", "Silence (ms)", "Direction", "Frame", "Format", "Master", "Burst", "Address", "Command",
              "Byte count", "Response", "Device status", "Data", "Check byte", "Line errors", "Decoded data" };

    TraceKind kind = TraceKind::Reception;
    bool cleared = false; // the mark where the trace was emptied, not an entry
    int command = -1; // -1 when no command number came
    bool badCheck = false;
    bool lineError = false;
    std::array<std::string, kColumnCount> cells;
};

// Decodes one entry as far as the frame itself tells: the command by number, the data in hex
// (the layer that knows the commands adds their names and the decoded data). Times count
// from originMs (the moment the trace began); the silence is the time since the end of
// `previous`, the entry before this one (none for the first). *frame, when asked for, gets the
// frame found in the entry's bytes.
TraceRow DecodeTraceEntry(
    const TraceEntry& entry, double originMs, const TraceEntry* previous, std::optional<FoundFrame>* frame = nullptr);

// The row that marks where the trace was emptied, at atMs from the origin of the trace before.
TraceRow TraceClearedRow(double atMs);

// Rows as comma-separated values with a header line; fields quoted where they need it.
std::string TraceRowsCsv(std::span<const TraceRow> rows);

} // namespace lw
