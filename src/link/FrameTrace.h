#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace lw {

enum class TraceKind : std::uint8_t { Request, Reception, Timeout, Session };

// One record of line traffic: a transmitted request, a reception or a reply time-out; on a
// HART-IP port also a session message (initiate, close, keep-alive, or an error or NAK answer),
// whole in `bytes`, header first.
struct TraceEntry {
    TraceKind kind = TraceKind::Reception;
    std::int32_t byteCount = 0;
    std::vector<std::uint8_t> bytes;
    double startMs = 0;
    double endMs = 0;
    std::uint8_t errorPosition = 0xFF; // bytes read when the port last reported an error
    std::uint8_t errorFlags = 0; // OR of PortErrorFlags
    // A frame that answers no request of this master: heard while a reply was awaited without
    // being that reply, or an answer to this master that came when none was awaited.
    bool notTheReply = false;
    // On a HART-IP port, the whole messages (header and body, one after another) that carried
    // this request or these received bytes, exactly as they were exchanged. Empty on a line.
    std::vector<std::uint8_t> carrier;
};

// Told of every change to a trace, on the thread that changes it: a viewer follows the
// trace without copying it or polling it.
class TraceObserver {
public:
    virtual ~TraceObserver() = default;
    virtual void EntryAdded() = 0;
    // Called before the entries go, so they can still be read.
    virtual void AboutToClear() = 0;
};

// The most recent line traffic, at most kCapacity entries: when full, the oldest entry
// makes room, so a long monitoring run never runs out of trace (or stops sending).
// Times never run backwards: an entry starts no earlier than the one before it ended, and
// ends no earlier than it starts, whatever the estimates of line time that dated it.
class FrameTrace {
public:
    static constexpr std::size_t kCapacity = 9999;

    void Add(TraceEntry entry)
    {
        entry.startMs = std::max(entry.startMs, lastEndMs_);
        entry.endMs = std::max(entry.endMs, entry.startMs);
        lastEndMs_ = entry.endMs;
        if (entries_.size() == kCapacity) {
            entries_.pop_front();
            ++dropped_;
        }
        entries_.push_back(std::move(entry));
        ++added_;
        if (observer_ != nullptr)
            observer_->EntryAdded();
    }
    void Clear()
    {
        if (observer_ != nullptr)
            observer_->AboutToClear();
        entries_.clear();
        dropped_ = 0;
    }
    // Non-owning; nullptr to stop telling.
    void SetObserver(TraceObserver* observer) { observer_ = observer; }
    const std::deque<TraceEntry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    // Entries that made room for newer ones since the last Clear.
    std::size_t Dropped() const { return dropped_; }
    // Entries ever added, Clear or not: entry i of Entries() is number Added() - Size() + i.
    std::uint64_t Added() const { return added_; }

private:
    std::deque<TraceEntry> entries_;
    std::size_t dropped_ = 0;
    std::uint64_t added_ = 0;
    double lastEndMs_ = -std::numeric_limits<double>::infinity();
    TraceObserver* observer_ = nullptr;
};

} // namespace lw
