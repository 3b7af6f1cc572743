// Any bytes as a configuration file: nothing may crash or hang; a file that reads is written
// back to the same text once normalised, reads again to the same configuration, and every
// refusal names a line.
#include "Configuration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto config = lw::ParseConfiguration(text, &error);
    if (!config) {
        Require(error.rfind("line ", 0) == 0);
        return 0;
    }
    const std::string written = lw::ConfigurationJson(*config);
    std::string again;
    const auto reread = lw::ParseConfiguration(written, &again);
    Require(reread.has_value());
    Require(lw::ConfigurationJson(*reread) == written);
    Require(lw::CompareConfigurations(*config, *reread).Differences() == 0);
    return 0;
}
