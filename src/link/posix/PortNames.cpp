#include "PortNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {

std::string SimulatorLinkDir()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/loopwise";
    return "/tmp/loopwise-" + std::to_string(::getuid());
}

bool UsableSimulatorLinkDir(const std::string& dir, bool create, std::string& error)
{
    if (create) {
        std::error_code ignored; // the folder's own creation below says what went wrong
        std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ignored);
        if (::mkdir(dir.c_str(), 0700) == 0)
            return true;
    }
    struct stat st { };
    if (::lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode))
        error = dir + " is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        error = dir + " is not a folder";
    else if (st.st_uid != ::geteuid())
        error = dir + " belongs to another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        error = dir + " can be written by other users";
    else
        return true;
    return false;
}

std::vector<std::string> SimulatorLinks()
{
    std::vector<std::string> links;
    std::error_code ec;
    const std::string dir = SimulatorLinkDir();
    std::string refused;
    if (!UsableSimulatorLinkDir(dir, false, refused))
        return links;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).starts_with("ttySIM"))
            links.push_back(entry.path().string());
    }
    return links;
}

} // namespace lw
