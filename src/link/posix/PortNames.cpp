#include "PortNames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

namespace {

// "ttySIM" and a number: the names hart-sim publishes (not its lock files).
bool IsSimulatorLinkName(std::string_view name)
{
    constexpr std::string_view prefix = "ttySIM";
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The terminal recorded in a lock file whose link a running process has published; empty when
// none has or it records none.
std::string ServedPty(const std::string& lockPath)
{
    // O_NONBLOCK: something other than a file there (a FIFO) must not stall the open.
    const Descriptor lock { ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) };
    struct stat st { };
    if (lock.fd < 0 || ::fstat(lock.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Asks who holds it without taking it: a check must not keep a starting hart-sim out.
    struct flock query { };
    query.l_type = F_RDLCK;
    query.l_whence = SEEK_SET;
    query.l_start = kSimulatorLinkPublished;
    query.l_len = 1;
    if (::fcntl(lock.fd, F_OFD_GETLK, &query) != 0 || query.l_type == F_UNLCK)
        return {};
    char buffer[4096];
    const ssize_t n = ::pread(lock.fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return {};
    // The process ID, then the terminal; a record still being written reads as none.
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    const auto first = text.find('\n');
    const auto second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos)
        return {};
    return std::string(text.substr(first + 1, second - first - 1));
}

} // namespace

std::string SimulatorLinkLockPath(const std::string& link)
{
    return link + ".lock";
}

SimulatorLink CheckSimulatorLink(const std::string& name, std::string* servedPty)
{
    struct stat st { };
    if (!IsSimulatorLinkName(BaseName(name)) || ::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return SimulatorLink::None;
    const std::string pty = ServedPty(SimulatorLinkLockPath(name));
    char target[4096];
    const ssize_t n = ::readlink(name.c_str(), target, sizeof target);
    if (pty.empty() || pty.front() != '/' || n <= 0 || static_cast<std::size_t>(n) == sizeof target
        || std::string_view(target, static_cast<std::size_t>(n)) != pty)
        return SimulatorLink::Stale;
    if (servedPty != nullptr)
        *servedPty = pty;
    return SimulatorLink::Live;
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
        if (const std::string path = entry.path().string(); CheckSimulatorLink(path) == SimulatorLink::Live)
            links.push_back(path);
    }
    return links;
}

} // namespace lw
