#pragma once

#include "Catalogue.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace lw {

// A reply field of the read command and the request field of the write command that carry
// the same value (their names differ for the current pairs).
struct FieldPair {
    std::string_view read;
    std::string_view write;
};

// One configuration parameter: read by one command, written by another. A list of them in
// the order a restore writes them: the unit before the range it scales, the write protection
// last.
struct ConfigParameter {
    std::string_view name;
    std::uint8_t readCommand;
    std::uint8_t writeCommand;
    std::array<FieldPair, 3> fields; // empty names after the last
    std::string_view unit; // shown after the value; empty for none
    std::string_view unitField; // or the field that holds the unit ("unit": a pressure unit)

    std::span<const FieldPair> Fields() const;
    const CommandLayout& ReadLayout() const { return *FindCommandLayout(readCommand); }
    const CommandLayout& WriteLayout() const { return *FindCommandLayout(writeCommand); }
};

std::span<const ConfigParameter> ConfigParameters();
const ConfigParameter* FindConfigParameter(std::string_view name);
// A field of a layout by name; nullptr when it has none.
const FieldLayout* FindFieldLayout(std::span<const FieldLayout> layout, std::string_view name);

} // namespace lw
