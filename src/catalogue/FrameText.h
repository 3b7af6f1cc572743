#pragma once

#include "Catalogue.h"
#include "TraceDecoder.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// The name of a command: the catalogue's for the commands this tool sends, the standard name
// for the others a line may carry; empty when unknown.
std::string_view CommandName(int command);
// The commands named that the tool does not send (none of them is in the catalogue).
std::vector<int> OtherCommandNumbers();

// Fields as a person reads them, comma separated, in layout order: "PV +1.2500e+01 kPa",
// "range 0…100 kPa", "tag PT-101". Pressures and OUT values carry the unit field of the same
// layout, which is then not shown by itself.
std::string FieldsText(std::span<const FieldLayout> layout, const Fields& fields);

// A frame's data decoded by its command's layouts: a request's data, or a reply's after the two
// status bytes. Empty for a command not in the catalogue, a frame that did not arrive whole with
// a good check byte, a reply reporting a communication error, and data too short for the layout.
std::string FrameDataText(const FoundFrame& frame);

// A trace entry decoded for the line monitor: the frame, the command by number and name, and
// the data both in hex and decoded.
TraceRow DescribeTraceEntry(const TraceEntry& entry, double originMs, const TraceEntry* previous);

} // namespace lw
