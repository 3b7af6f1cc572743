#pragma once

#include "Catalogue.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace lw {

// A reply field of the read command and the request field of the write command that carry
// the same value (their names differ for the current pairs).
struct FieldPair {
    std::string_view read;
    std::string_view write;
};

// How an entry for one request field is refused, in the window's words. Numbers (floats and
// codes) lie in [min, max], floats compared in single precision; a code list, where given, holds
// the only codes allowed. Texts fit their field's characters; units are codes of their table.
struct EntryRule {
    std::string_view field; // the write command's request field
    const char* invalid = nullptr; // not a finite number, a code not in the list, a character the field cannot hold
    const char* outOfRange = nullptr; // beyond [min, max], or a text longer than its field; nullptr: `invalid`
    double min = std::numeric_limits<float>::lowest();
    double max = std::numeric_limits<float>::max();
    std::span<const std::uint32_t> codes {};
    const char* blank = nullptr; // an entry left empty; nullptr: `invalid`
};

// What a value measures, and so the unit the line monitor writes after it.
enum class Quantity : std::uint8_t {
    None,
    Pressure, // in the layout's pressure unit
    OutValue, // in the layout's OUT unit
    Milliamps,
    Percent,
    Seconds,
    Hex, // a number read as bytes
};

// A field the line monitor shows under a label of its own or with a unit; with `upper`, two
// fields shown as one range, "label lower…upper unit". A reading (a live measurement) is written
// as the monitoring panel writes the PV, a setting shortest.
struct MonitorLabel {
    std::string_view field; // the field, or the lower end of the range
    std::string_view upper;
    std::string_view label;
    Quantity quantity = Quantity::None;
    bool reading = false;
};

// One user-visible parameter: the command that reads it and the reply fields that hold it,
// the command that writes it and its request fields, how an entry is checked, how the line
// monitor labels it, and whether a configuration file holds it.
struct Parameter {
    std::string_view name;
    std::uint8_t readCommand;
    std::array<FieldPair, 3> fields {}; // empty names after the last; the write names empty when read only
    std::optional<std::uint8_t> writeCommand {}; // none: read only
    // What `read NAME` shows, in order, when other than the fields' read names. deviceStatus: the
    // device status of the read command's reply instead.
    std::array<std::string_view, 4> shown {};
    bool deviceStatus = false;
    std::string_view unit {}; // shown after the saved value; empty for none
    std::string_view unitField {}; // or the field that holds the unit ("unit": a pressure unit)
    // Saved in a configuration file and written back by a restore, in the table's order: the unit
    // before the range it scales, the write protection last.
    bool restored = false;
    std::array<EntryRule, 3> rules {}; // empty fields after the last
    std::array<MonitorLabel, 2> labels {}; // empty fields after the last

    std::span<const FieldPair> Fields() const;
    // The reply fields `read` shows.
    std::span<const std::string_view> Shown() const;
    std::span<const EntryRule> Rules() const;
    std::span<const MonitorLabel> Labels() const;
    const EntryRule* RuleFor(std::string_view writeField) const;
    bool Writable() const { return writeCommand.has_value(); }
    const CommandLayout& ReadLayout() const { return *FindCommandLayout(readCommand); }
    // Only for a writable parameter.
    const CommandLayout& WriteLayout() const { return *FindCommandLayout(*writeCommand); }
    // Whom the parameter is for: the narrower class of its read and write commands (a
    // universal read with a device-specific write is device-specific).
    CommandClass Class() const;
    // Read or written by a command only the transmitter maker's instruments take.
    bool MakerSpecific() const { return Class() == CommandClass::DeviceSpecific; }
};

// Every user-visible parameter, each once; the restored ones stand together in restore order.
std::span<const Parameter> Parameters();
const Parameter* FindParameter(std::string_view name);
// The parameters a configuration file holds, in the order a restore writes them.
std::span<const Parameter> RestoredParameters();
// A field of a layout by name; nullptr when it has none.
const FieldLayout* FindFieldLayout(std::span<const FieldLayout> layout, std::string_view name);

} // namespace lw
