#pragma once

#include "CommandContext.h"
#include "EntryFields.h"
#include "HartCodec.h"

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

} // namespace lw
