#pragma once

#include "Format.h"

#include <optional>
#include <string>

namespace lw {

// The range a typed link setting must lie in, and its name in the refusal.
struct LinkSettingRange {
    const char* name;
    int min;
    int max;
};

// Attempts per transaction cycle. Fewer than one would ask the reconnect question without
// sending anything; every failed attempt holds the window for up to about 0.4 s (the reply
// window), so ten keeps a dead line to some 4 s before the question comes.
inline constexpr LinkSettingRange kRetryCountRange { "Retry count", 1, 10 };
inline constexpr int kDefaultRetryCount = 3;

// The silence in ms that ends a reception. One character takes 9.2 ms at 1200 bit/s, so a gap
// shorter than 10 ms would cut replies between their characters; longer than 1000 ms, every
// stray byte would hold the window that long after it.
inline constexpr LinkSettingRange kGapTimeRange { "Gap time", 10, 1000 };
// The gap time of a first start, the window's and loopwise-cli's alike.
inline constexpr int kDefaultGapTimeMs = 18;

// How long in ms a HART-IP session waits for the answer to a request (or to a session
// initiate) before the attempt counts as failed. A gateway passes the request on to a line at
// 1200 bit/s, where a transaction alone takes some 0.5 s; beyond 60 s a dead session would
// hold the window for minutes before the question comes.
inline constexpr LinkSettingRange kIpReplyTimeoutRange { "IP reply time-out", 1000, 60000 };
inline constexpr int kDefaultIpReplyTimeoutMs = 3000;

// The log line for a value outside its range, or nothing when the value is within it.
inline std::optional<std::string> OutOfRange(const LinkSettingRange& range, int value)
{
    if (value >= range.min && value <= range.max)
        return std::nullopt;
    return Format("%s %d is out of range (%d to %d).", range.name, value, range.min, range.max);
}

} // namespace lw
