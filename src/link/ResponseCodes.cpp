#include "ResponseCodes.h"

#include <algorithm>
#include <initializer_list>

namespace lw {

namespace {

// A row applies to every command when its list is empty.
struct OutcomeRow {
    std::uint8_t code;
    std::initializer_list<std::uint8_t> commands;
    std::string_view text;
};

// Rows are searched in order; the first whose code and command match wins.
const OutcomeRow kOutcomes[] = {
    { 2, {}, "Invalid selection." },
    { 3, {}, "Passed parameter too large." },
    { 4, {}, "Passed parameter too small." },
    { 7, {}, "In write protect mode." },
    { 8, {}, "Update failed/Set to nearest possible value." },
    { 9, { 35 }, "Lower range value too high." },
    { 9, { 36, 37, 43 }, "Applied process too high." },
    { 9, { 45, 46 }, "Not in proper current mode." },
    { 10, { 35 }, "Lower range value too low." },
    { 10, { 36, 37, 43 }, "Applied process too low." },
    { 11, { 35 }, "Upper range value too high." },
    { 11, { 40, 45, 46 }, "In multidrop mode." },
    { 12, { 35 }, "Upper range value too low." },
    { 13, {}, "Both range values out of limit." },
    { 14, { 35, 36 }, "Span too small." },
    { 14, { 37 }, "New lower range value pushed." },
    { 29, { 36, 37 }, "Invalid span." },
};

} // namespace

std::string_view ResponseCodeMessage(std::uint8_t code, std::uint8_t command)
{
    for (const OutcomeRow& row : kOutcomes) {
        if (row.code != code)
            continue;
        if (row.commands.size() == 0
            || std::find(row.commands.begin(), row.commands.end(), command) != row.commands.end())
            return row.text;
    }
    return "Unknown error!";
}

} // namespace lw
