#pragma once

#include "CommandContext.h"
#include "Parameters.h"

#include <string_view>

namespace lw {

// The entry of a parameter's request field checked as the parameter table says: its words and,
// where it has them, its limits (a float's compared in single precision).
template <class T>
NumberField<T> EntryField(std::string_view parameter, std::string_view field, AfterRefusal after = AfterRefusal::Stop)
{
    const EntryRule& rule = *FindParameter(parameter)->RuleFor(field);
    return { rule.blank, rule.invalid, static_cast<T>(rule.min), static_cast<T>(rule.max), rule.outOfRange, after };
}

} // namespace lw
