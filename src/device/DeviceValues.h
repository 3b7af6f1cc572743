#pragma once

#include "CommandContext.h"
#include "HartCodec.h"
#include "Parameters.h"

#include <QComboBox>

#include <optional>
#include <string_view>

namespace lw {

// The row chosen in a list; nothing when no row is chosen, or when the text typed into an
// editable list is no longer the chosen row's.
inline std::optional<int> SelectedRow(const QComboBox& list)
{
    const int row = list.currentIndex();
    if (row < 0 || list.currentText() != list.itemText(row))
        return std::nullopt;
    return row;
}

// The entry of a parameter's request field checked as the parameter table says: its words and,
// where it has them, its limits (compared in single precision).
inline FloatField EntryFloatField(std::string_view parameter, std::string_view field)
{
    const EntryRule& rule = *FindParameter(parameter)->RuleFor(field);
    return { rule.blank, rule.invalid, static_cast<float>(rule.min), static_cast<float>(rule.max), rule.outOfRange };
}

} // namespace lw
