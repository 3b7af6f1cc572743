#include "PortNames.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace lw {

std::string SimulatorLinkDir()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/loopwise";
    return "/tmp/loopwise-" + std::to_string(::getuid());
}

std::vector<std::string> SimulatorLinks()
{
    std::vector<std::string> links;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SimulatorLinkDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).starts_with("ttySIM"))
            links.push_back(entry.path().string());
    }
    return links;
}

} // namespace lw
