#include "PortNames.h"

#include <algorithm>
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

std::vector<std::string> SerialPortCandidates()
{
    std::vector<std::string> names;
    for (const char* prefix : { "/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM" })
        for (int n = 0; n < 16; ++n)
            names.push_back(prefix + std::to_string(n));

    std::vector<std::string> simulated;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SimulatorLinkDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).starts_with("ttySIM"))
            simulated.push_back(entry.path().string());
    }
    std::sort(simulated.begin(), simulated.end());
    names.insert(names.end(), simulated.begin(), simulated.end());
    return names;
}

} // namespace lw
