#include "ConfigParameters.h"

#include <algorithm>

namespace lw {

std::span<const ConfigParameter> ConfigParameters()
{
    return RestoredParameters();
}

const ConfigParameter* FindConfigParameter(std::string_view name)
{
    const auto all = ConfigParameters();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ConfigParameter& p) { return p.name == name; });
    return found != all.end() ? &*found : nullptr;
}

} // namespace lw
