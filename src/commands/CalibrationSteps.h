#pragma once

#include "CommandContext.h"
#include "HartCodec.h"
#include "Link.h"
#include "TrimBlanks.h"
#include "UnitTables.h"

#include <QLineEdit>

#include <cstdint>
#include <optional>

// Small steps the range, sensor-trim and loop-test modules share.
namespace lw {

// The code of the pressure unit last recognised in a reply (inH2O until one is).
inline unsigned CurrentUnitCode(const Link& link)
{
    return kPressureUnits[link.CurrentUnitIndex()].code;
}

// The code of the pressure unit a group shows beside its values: values go out in the unit
// they are shown in, whatever unit a later reply brought. While the unit edit is empty
// (nothing read yet) the unit last recognised; nothing when the edit names no pressure unit.
inline std::optional<unsigned> ShownUnitCode(const QLineEdit& unitEdit, const Link& link)
{
    const QString shown = TrimBlanks(unitEdit.text());
    if (shown.isEmpty())
        return CurrentUnitCode(link);
    for (const UnitEntry& unit : kPressureUnits) {
        const auto name = QString::fromLatin1(unit.name.data(), static_cast<qsizetype>(unit.name.size()));
        if (shown.compare(name, Qt::CaseInsensitive) == 0)
            return unit.code;
    }
    return std::nullopt;
}

// Runs a command without data whose outcome line is the whole report.
inline void RunAndReport(CommandContext& ctx, std::uint8_t command)
{
    if (const auto reply = ctx.Run(command))
        ctx.ReportOutcome(*reply, command, {});
}

} // namespace lw
