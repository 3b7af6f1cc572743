#pragma once

#include "Catalogue.h"
#include "Parameters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// A value the program reads by name: the command that carries it and the reply fields it
// shows. No fields: the device status of the command's reply. One for each row of the parameter
// table, in its order.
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
    // Several parameters travel in this request (tag, descriptor and date): the ones not given
    // are read first with this parameter's read command. nullptr: every field is given.
    const Parameter* readFirst = nullptr;
};

// Checks NAME=VALUE entries, NAME any writable parameter: on a refusal nothing and the window's
// words in *refusal (one line per refused entry). A parameter of several fields takes them comma
// separated in the table's order ("range=0,100,kPa"); units by name as `read` shows them. Each
// value, once read from its text, passes CheckWriteValue as a restore's values do. Entries of
// one shared request merge into it, and such requests go first; the others follow in entry order.
// A date is year-month-day of the calendar (1900 to 2155). *notices gets a line for each text the
// instrument will hold otherwise than typed (lower case raised).
std::optional<std::vector<WriteRequest>> CheckWrites(
    std::span<const std::string> entries, std::string* refusal, std::vector<std::string>* notices = nullptr);

// The names write accepts, blank-separated (for --help).
std::string WritableNames();
// The names read accepts, blank-separated (for --help).
std::string ReadableNames();

} // namespace lw
