#include "MonitorModule.h"

#include "CommandContext.h"

namespace lw {

MonitorModule::MonitorModule(CommandContext& ctx)
    : ctx_(ctx)
{
}

// TODO(monitor): handlers being written.
void MonitorModule::BTN_AutoReadClick() { }
void MonitorModule::BTN_StopAutoReadClick() { }

} // namespace lw
