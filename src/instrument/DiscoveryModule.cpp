#include "DiscoveryModule.h"

#include "CommandContext.h"

namespace lw {

DiscoveryModule::DiscoveryModule(CommandContext& ctx)
    : ctx_(ctx)
{
}

// TODO(discovery): handlers being written.
void DiscoveryModule::BTN_SearchAddrClick() { }
void DiscoveryModule::BTN_ConnectClick() { }
int DiscoveryModule::ReadRangeInfo() { return -1; }
std::string_view DiscoveryModule::ManufacturerName(std::uint8_t) { return {}; }
std::string_view DiscoveryModule::DeviceTypeName(std::uint8_t, std::uint8_t) { return {}; }
int DiscoveryModule::ReadSensorLimits() { return -1; }
void DiscoveryModule::ShowIdentity() { }
void DiscoveryModule::FitWidthToRevision() { }

} // namespace lw
