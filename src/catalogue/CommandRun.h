#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lw {

class Link;

// Whether a run first empties the line (PrepareLine) or sends on the line as it is.
enum class LineStart { Prepare, AsIs };

// The data of a reply frame (delimiter through check byte) from the response code on, as its
// byte count gives them; empty for a frame cut short before its check byte.
std::span<const std::uint8_t> ReplyPayload(std::span<const std::uint8_t> frame);

// Sends one catalogue command with its request data through the link's transaction (retries
// and the reconnect question included; echoFlag as RunTransaction takes it). Nothing when no
// reply for this master arrived, else the reply taken apart (a date in `dates`, the order of
// the instrument addressed). Only InstrumentSession calls these two: it refuses first what the
// instrument on line must not get (CommandClass.h).
std::optional<CommandReply> RunCommand(Link& link, const CommandLayout& command, std::span<const std::uint8_t> data,
    LineStart start = LineStart::Prepare, int echoFlag = 1, DateOrder dates = DateOrder::YearMonthDay);

// The same for any command number and data: the reply's payload (from the response code on).
std::optional<std::vector<std::uint8_t>> RunRawCommand(Link& link, int command, std::span<const std::uint8_t> data,
    LineStart start = LineStart::Prepare, int echoFlag = 1);

// Sends the command 0 probe in a short frame to one polling address, neither retried nor
// followed by the reconnect question; true when the instrument there answered (a reply
// reporting a communication error is no answer from an instrument). The link must
// be in short-frame mode with the probe's preambles.
bool ProbeAddress(Link& link, int address, bool primaryMaster, LineStart start);

// The preamble counts of a probe and of every other request.
inline constexpr int kProbePreambles = 15;
inline constexpr int kRequestPreambles = 5;

} // namespace lw
