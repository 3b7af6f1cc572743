#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace lw {

// One record of line traffic: a transmitted request, a reception or a reply time-out.
struct TraceEntry {
    std::int32_t byteCount = 0;
    std::vector<std::uint8_t> bytes;
    double startMs = 0;
    double endMs = 0;
    std::uint8_t errorPosition = 0xFF; // bytes read when the port last reported an error
    std::uint8_t errorFlags = 0; // OR of PortErrorFlags
};

// The most recent line traffic, at most kCapacity entries: when full, the oldest entry
// makes room, so a long monitoring run never runs out of trace (or stops sending).
class FrameTrace {
public:
    static constexpr std::size_t kCapacity = 9999;

    void Add(TraceEntry entry)
    {
        if (entries_.size() == kCapacity) {
            entries_.pop_front();
            ++dropped_;
        }
        entries_.push_back(std::move(entry));
    }
    void Clear()
    {
        entries_.clear();
        dropped_ = 0;
    }
    const std::deque<TraceEntry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    // Entries that made room for newer ones since the last Clear.
    std::size_t Dropped() const { return dropped_; }

private:
    std::deque<TraceEntry> entries_;
    std::size_t dropped_ = 0;
};

} // namespace lw
