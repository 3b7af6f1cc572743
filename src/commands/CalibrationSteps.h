#pragma once

#include "CommandContext.h"
#include "HartCodec.h"
#include "InstrumentSession.h"
#include "TrimBlanks.h"
#include "UnitTables.h"

#include <QLineEdit>

#include <cstdint>
#include <optional>

// Small steps the range and sensor-trim modules share.
namespace lw {

// The code of the pressure unit a group shows beside its values: values go out in the unit
// they are shown in, whatever unit a later reply brought. While the unit edit is empty
// (nothing read yet) the unit last recognised; nothing when the edit names no pressure unit.
inline std::optional<unsigned> ShownUnitCode(const QLineEdit& unitEdit, const InstrumentSession& session)
{
    const QString shown = TrimBlanks(unitEdit.text());
    if (shown.isEmpty())
        return session.UnitCode();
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
