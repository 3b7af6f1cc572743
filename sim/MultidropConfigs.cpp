/*
 * Builds one configuration per polling address for instruments sharing a line, each copied from
 * the base.
 */
#include "MultidropConfigs.h"

namespace lw {

std::vector<TransmitterConfig> MultidropConfigs(std::span<const int> addresses, const TransmitterConfig& base)
{
    std::vector<TransmitterConfig> configs;
    configs.reserve(addresses.size());
    for (const int address : addresses) {
        TransmitterConfig config = base;
        config.pollingAddress = address;
        // The sum wraps into 24 bits: base 0xFFFFFE with address 3 gives 0x000001.
        config.deviceId = (base.deviceId + static_cast<std::uint32_t>(address)) & 0xFFFFFFu;
        config.tag = "PT-" + std::to_string(address);
        configs.push_back(std::move(config));
    }
    return configs;
}

} // namespace lw
