#pragma once

#include <QComboBox>

#include <bit>
#include <cstdint>
#include <optional>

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

// The 32-bit pattern of a HART float, as request data prints it with "%08lx".
inline unsigned long FloatBits(float value)
{
    return static_cast<unsigned long>(std::bit_cast<std::uint32_t>(value));
}

} // namespace lw
