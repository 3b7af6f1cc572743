#pragma once

#include "HartDate.h"
#include "PackedAscii.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// The entries of a tag record write (command 18: tag, descriptor, date), each checked on its
// own so that every refused entry can be named.
struct TagRecordEntries {
    std::optional<std::vector<std::uint8_t>> tag; // nothing: a character outside Packed ASCII
    std::optional<std::vector<std::uint8_t>> descriptor; // the same
    std::optional<TypedDate> typedDate; // nothing: not "year-month-day"
    std::optional<DateBytes> date; // nothing: not scanned, or does not fit its bytes
};

// Entries as typed (UTF-8).
TagRecordEntries CheckTagRecord(std::string_view tag, std::string_view descriptor, std::string_view date);

// The request data of a message write (command 17) as hex text; nothing when the message
// holds a character outside Packed ASCII.
std::optional<std::string> MessageHex(std::string_view message);

} // namespace lw
