/*
 * Gives the configuration file's parameter table, a lookup by name in it, and the test for
 * parameters that tell instruments apart on a line.
 */
#include "ConfigParameters.h"

#include <algorithm>

namespace lw {

std::span<const ConfigParameter> ConfigParameters()
{
    return RestoredParameters();
}

bool IsIdentityParameter(const ConfigParameter& parameter)
{
    // Matched by name against these five names; every other parameter is not an identity one.
    constexpr std::string_view kIdentity[] = { "polling-address", "tag", "long-tag", "burst-command", "burst-mode" };
    return std::find(std::begin(kIdentity), std::end(kIdentity), parameter.name) != std::end(kIdentity);
}

const ConfigParameter* FindConfigParameter(std::string_view name)
{
    const auto all = ConfigParameters();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ConfigParameter& p) { return p.name == name; });
    return found != all.end() ? &*found : nullptr;
}

} // namespace lw
