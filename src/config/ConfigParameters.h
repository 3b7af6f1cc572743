#pragma once

#include "Parameters.h"

#include <span>
#include <string_view>

namespace lw {

// A configuration parameter: a row of the parameter table that a configuration file holds.
using ConfigParameter = Parameter;

// The parameters a file holds, in the order a restore writes them: the unit before the range it
// scales, the write protection last.
std::span<const ConfigParameter> ConfigParameters();
// The parameters that tell one instrument from another on its line (polling address, tag, long
// tag, burst settings): a restore writes them only to the instrument the file was saved from,
// or when asked to on their own.
bool IsIdentityParameter(const ConfigParameter& parameter);
// nullptr for a name the file may not hold.
const ConfigParameter* FindConfigParameter(std::string_view name);

} // namespace lw
