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

// Rows are searched in order; the first whose code and command match wins. The codes HART
// defines once for every command, then the meanings its universal and common-practice commands
// give the codes whose meaning depends on the command.
const OutcomeRow kOutcomes[] = {
    { 2, {}, "Invalid selection." },
    { 3, {}, "Passed parameter too large." },
    { 4, {}, "Passed parameter too small." },
    { 5, {}, "Too few data bytes received." },
    { 6, {}, "Device-specific command error." },
    { 7, {}, "In write protect mode." },
    { 16, {}, "Access restricted." },
    { 32, {}, "Busy." },
    { 33, {}, "Delayed response initiated." },
    { 34, {}, "Delayed response running." },
    { 35, {}, "Delayed response dead." },
    { 36, {}, "Delayed response conflict." },
    { 64, {}, "Command not implemented." },
    { 8, {}, "Update failed/Set to nearest possible value." },
    { 9, { 35 }, "Lower range value too high." },
    { 9, { 36, 37, 43 }, "Applied process too high." },
    { 9, { 45, 46 }, "Not in proper current mode." },
    { 9, { 18 }, "Invalid date code detected." },
    { 9, { 38 }, "Configuration change counter mismatch." },
    { 10, { 35 }, "Lower range value too low." },
    { 10, { 36, 37, 43 }, "Applied process too low." },
    { 11, { 35 }, "Upper range value too high." },
    { 11, { 40, 45, 46 }, "In multidrop mode." },
    { 12, { 35 }, "Upper range value too low." },
    { 12, { 44 }, "Invalid units code." },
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
