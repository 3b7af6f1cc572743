/*
 * Implements the file calls the header declares, once for Windows and once for POSIX, with the
 * choice made at compile time. On Windows, UTF-8 paths are turned into UTF-16 and passed to the C
 * runtime's wide functions. On POSIX they go straight to open, flock, fdatasync and access. The
 * functions share no state, and every opened descriptor is closed when a child program starts.
 */
#include "FileCalls.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace lw::files {

#ifdef _WIN32

std::wstring Wide(const std::string& utf8)
{
    // An empty string returns early, because a zero length would make the size query below fail.
    if (utf8.empty())
        return {};
    // The first call, with no buffer, only counts the UTF-16 units needed. The second fills them,
    // so three UTF-8 bytes of one CJK character give n = 1.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n
        = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

int OpenForReading(const std::string& path)
{
    return ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenForAppending(const std::string& path)
{
    return ::_wopen(
        Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int OpenLocked(const std::string& path)
{
    const int fd = ::_wopen(Wide(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return -1;
    // The whole range a file could have: the lock is on the name, not on bytes. A file system
    // without locks leaves the file usable all the same, as flock's does on POSIX.
    OVERLAPPED at {};
    ::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
    return fd;
}

bool SyncData(int fd)
{
    return ::_commit(fd) == 0;
}

bool TruncateTo(int fd, std::int64_t size)
{
    // _chsize_s returns its error code instead of setting errno, so it is stored in errno to keep
    // the header's rule.
    errno = ::_chsize_s(fd, size);
    return errno == 0;
}

std::filesystem::path PathOf(const std::string& path)
{
    return std::filesystem::path(Wide(path));
}

std::string ProgramDataPath(const std::string& name)
{
    std::string base = ".";
    // LOCALAPPDATA is tried first, then USERPROFILE with AppData\Local appended; when both are
    // unset or empty, the current folder is used.
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0')
        base = Narrow(local);
    else if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile != nullptr && profile[0] != L'\0')
        base = Narrow(profile) + "\\AppData\\Local";
    base += "\\loopwise-tool";
    return name.empty() ? base : base + "\\" + name;
}

bool MayWriteIn(const std::filesystem::path& folder)
{
    // Mode 2 asks only whether writing is permitted.
    return ::_waccess(folder.c_str(), 2) == 0;
}

#else

int OpenForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenForAppending(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int OpenLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // A file system without locks leaves the file usable all the same.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
    return fd;
}

bool SyncData(int fd)
{
    return ::fdatasync(fd) == 0;
}

bool MayWriteIn(const std::filesystem::path& folder)
{
    // X_OK is required too, because making a file needs search permission on the folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool TruncateTo(int fd, std::int64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

std::filesystem::path PathOf(const std::string& path)
{
    return std::filesystem::path(path);
}

std::string ProgramDataPath(const std::string& name)
{
    std::string base;
    // A relative XDG_DATA_HOME is ignored. With HOME=/home/u and name "x.cfg", the result is
    // /home/u/.local/share/loopwise-tool/x.cfg.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    base += "/loopwise-tool";
    return name.empty() ? base : base + "/" + name;
}

#endif

} // namespace lw::files
