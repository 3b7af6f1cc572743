#pragma once

#include <cstdint>
#include <string_view>

namespace lw {

// The words for a response code other than 0, read in the context of the command sent. The
// codes HART defines for every command have their words; a code whose meaning depends on the
// command has them after the commands that give it one. Others give "Unknown error!". A
// protocol table like the unit tables: the log line is written by ReportOutcome above the link.
std::string_view ResponseCodeMessage(std::uint8_t code, std::uint8_t command);

} // namespace lw
