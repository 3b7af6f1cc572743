#pragma once

#include "Catalogue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// A value the program reads by name: the command that carries it and the reply fields it
// shows. No fields: the device status of the command's reply.
struct ReadItem {
    std::string_view name;
    std::uint8_t command;
    std::array<std::string_view, 4> fields;
};

std::span<const ReadItem> ReadItems();
const ReadItem* FindReadItem(std::string_view name);

// A value the program writes by name, checked as the window checks it.
struct WriteRequest {
    std::uint8_t command = 0;
    Fields values; // the typed request fields
    // Tag, descriptor and date travel together: the others are read first (command 13).
    bool mergesTagRecord = false;
};

// Checks NAME=VALUE entries: on a refusal nothing and the window's words in *refusal (one
// line per refused entry). Each value, once read from its text, passes CheckWriteValue as a
// restore's values do. Entries of the tag record merge into one request.
std::optional<std::vector<WriteRequest>> CheckWrites(std::span<const std::string> entries, std::string* refusal);

// The names write accepts, blank-separated (for --help).
std::string WritableNames();

} // namespace lw
