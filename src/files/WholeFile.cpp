#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {
namespace {

// As many links in a row as the kernel follows itself.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The path with its symbolic links followed to the file they name, which need not exist yet;
// nothing with errno set when a link cannot be read or the links go round.
std::optional<std::string> FollowLinks(std::string path)
{
    for (int links = 0;; ++links) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return path;
        if (links == kMostLinks) {
            errno = ELOOP;
            return std::nullopt;
        }
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) == target.size()) {
            // The link changed since lstat: read it again.
            --links;
            continue;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
}

// Six letters or digits, so that a new file's name is not one anybody could guess ahead.
std::string RandomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random { std::random_device {}() };
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[pick(random)];
    return suffix;
}

bool Reason(std::string& error)
{
    error = std::strerror(errno);
    return false;
}

} // namespace

WholeFile::~WholeFile()
{
    Discard();
}

bool WholeFile::Begin(const std::string& path, std::string& error)
{
    Discard();
    if (path.empty()) {
        errno = ENOENT;
        return Reason(error);
    }
    const auto target = FollowLinks(path);
    if (!target)
        return Reason(error);
    target_ = *target;
    struct stat st { };
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Reason(error);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return fd_ >= 0 || Reason(error);
    }
    // Replacing a file is no way round its permissions.
    if (exists && ::access(target_.c_str(), W_OK) != 0)
        return Reason(error);
    // A new file takes the permissions the umask gives; a replaced one keeps its own.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    for (int tries = 0; fd_ < 0; ++tries) {
        temporary_ = target_ + "." + RandomSuffix();
        // O_EXCL: never a file or a link that is already there.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd_ < 0 && (errno != EEXIST || tries == 100)) {
            temporary_.clear();
            return Reason(error);
        }
    }
    if (exists) {
        // Best effort: only the owner (or root) may set these, and the file is usable without.
        if (::fchmod(fd_, mode) != 0) { }
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0) { }
    }
    return true;
}

bool WholeFile::Write(std::string_view bytes, std::string& error)
{
    if (fd_ < 0) {
        errno = EBADF;
        return Reason(error);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that runs out of room comes back short; the next one says why.
            if (n == 0)
                errno = ENOSPC;
            return Fail(error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WholeFile::Commit(std::string& error)
{
    return PutInPlace(error, false);
}

int WholeFile::CommitOpen(std::string& error)
{
    const int fd = fd_;
    if (!PutInPlace(error, true))
        return -1;
    fd_ = -1;
    return fd;
}

bool WholeFile::PutInPlace(std::string& error, bool keepOpen)
{
    if (fd_ < 0) {
        errno = EBADF;
        return Reason(error);
    }
    if (temporary_.empty()) {
        if (keepOpen)
            return true;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || Reason(error);
    }
    // Some file systems find out that the disk is full only when the data goes to it.
    if (::fsync(fd_) != 0)
        return Fail(error);
    if (!keepOpen) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return Fail(error);
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(error);
    temporary_.clear();
    // The rename itself on the disk; not every file system syncs a folder, and the file is in
    // place either way.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::fsync(folder) != 0) { }
        ::close(folder);
    }
    return true;
}

bool WholeFile::Fail(std::string& error)
{
    const int saved = errno;
    Discard();
    errno = saved;
    return Reason(error);
}

void WholeFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error)
{
    WholeFile file;
    return file.Begin(path, error) && file.Write(bytes, error) && file.Commit(error);
}

} // namespace lw
