#pragma once

#include "CommandContext.h"
#include "HartCodec.h"
#include "Link.h"
#include "UnitTables.h"

#include <cstdint>

// Small steps the range, sensor-trim and loop-test modules share.
namespace lw {

// The code of the pressure unit last recognised in a reply (inH2O until one is).
inline unsigned CurrentUnitCode(const Link& link)
{
    return kPressureUnits[link.CurrentUnitIndex()].code;
}

// Runs a command without data whose outcome line is the whole report.
inline void RunAndReport(CommandContext& ctx, std::uint8_t command)
{
    if (ctx.Run(command))
        ctx.ReportOutcome(command, {});
}

} // namespace lw
