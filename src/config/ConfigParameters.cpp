#include "ConfigParameters.h"

#include <algorithm>

namespace lw {
namespace {

constexpr ConfigParameter kParameters[] = {
    { "unit", 15, 44, { { { "unit", "unit" } } }, {}, {} },
    // The range travels with its unit: restored after the unit, in the file's unit.
    { "range", 15, 35, { { { "lower", "lower" }, { "upper", "upper" }, { "unit", "unit" } } }, {}, "unit" },
    { "transfer-function", 15, 47, { { { "transfer-function", "transfer-function" } } }, {}, {} },
    { "damping", 15, 34, { { { "damping", "damping" } } }, "s", {} },
    { "cutoff", 218, 219, { { { "cutoff", "cutoff" } } }, "%", {} },
    { "tag", 13, 18, { { { "tag", "tag" } } }, {}, {} },
    { "descriptor", 13, 18, { { { "descriptor", "descriptor" } } }, {}, {} },
    { "date", 13, 18, { { { "date", "date" } } }, {}, {} },
    { "message", 12, 17, { { { "message", "message" } } }, {}, {} },
    { "assembly", 16, 19, { { { "assembly", "assembly" } } }, {}, {} },
    { "long-tag", 20, 22, { { { "long-tag", "long-tag" } } }, {}, {} },
    { "alarm-direction", 15, 135, { { { "alarm-direction", "alarm-direction" } } }, {}, {} },
    { "alarm-current", 221, 222, { { { "alarm-low", "low" }, { "alarm-high", "high" } } }, "mA", {} },
    { "saturation-current", 223, 224, { { { "saturation-low", "low" }, { "saturation-high", "high" } } }, "mA", {} },
    { "display", 165, 134, { { { "display", "display" } } }, {}, {} },
    { "out", 214, 215, { { { "out-lower", "out-lower" }, { "out-upper", "out-upper" }, { "out-unit", "out-unit" } } },
        {}, "out-unit" },
    { "polling-address", 7, 6, { { { "address", "address" } } }, {}, {} },
    { "burst-command", 105, 108, { { { "burst-command", "burst-command" } } }, {}, {} },
    // Burst mode and write protection last: bursts crowd the line, protection refuses writes.
    { "burst-mode", 105, 109, { { { "burst-mode", "burst-mode" } } }, {}, {} },
    { "write-protect", 15, 192, { { { "write-protect", "write-protect" } } }, {}, {} },
};

} // namespace

std::span<const FieldPair> ConfigParameter::Fields() const
{
    const auto count = std::find_if(fields.begin(), fields.end(), [](const FieldPair& f) { return f.read.empty(); })
        - fields.begin();
    return std::span(fields).first(static_cast<std::size_t>(count));
}

std::span<const ConfigParameter> ConfigParameters()
{
    return kParameters;
}

const ConfigParameter* FindConfigParameter(std::string_view name)
{
    const auto* found = std::find_if(
        std::begin(kParameters), std::end(kParameters), [&](const ConfigParameter& p) { return p.name == name; });
    return found != std::end(kParameters) ? found : nullptr;
}

const FieldLayout* FindFieldLayout(std::span<const FieldLayout> layout, std::string_view name)
{
    const auto found = std::find_if(layout.begin(), layout.end(), [&](const FieldLayout& f) { return f.name == name; });
    return found != layout.end() ? &*found : nullptr;
}

} // namespace lw
