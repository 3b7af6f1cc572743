// WholeFile on Windows: the new file is made beside the old one without sharing it for writing,
// flushed to the disk, and moved over the old one with MoveFileExW (replace, write through).
#include "WholeFile.h"

#include "FileCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <windows.h>

namespace lw {
namespace {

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

// The C library's error number for a system error, so the reasons read as on POSIX.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return EISDIR;
    default:
        return EIO;
    }
}

bool Reason(std::string& error)
{
    error = std::strerror(errno);
    return false;
}

bool SystemReason(std::string& error)
{
    errno = ErrnoOf(::GetLastError());
    return Reason(error);
}

// A device name (NUL, CON, COM1, \\.\...) has nothing to replace.
bool IsDevice(const std::wstring& path)
{
    if (path.starts_with(L"\\\\.\\"))
        return true;
    const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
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
    target_ = path;
    const std::wstring wide = files::Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return Reason(error);
    }
    if (IsDevice(wide)) {
        const HANDLE h = ::CreateFileW(
            wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return SystemReason(error);
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd_ < 0)
            ::CloseHandle(h);
        return fd_ >= 0 || Reason(error);
    }
    // Replacing a file is no way round its protection.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return Reason(error);
    }
    for (int tries = 0; fd_ < 0; ++tries) {
        temporary_ = target_ + "." + RandomSuffix();
        // CREATE_NEW: never a file that is already there. Shared for deletion, so that the file
        // may be moved into place while it stays open (CommitOpen).
        const HANDLE h = ::CreateFileW(files::Wide(temporary_).c_str(), GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD why = ::GetLastError();
            if ((why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) || tries == 100) {
                temporary_.clear();
                ::SetLastError(why);
                return SystemReason(error);
            }
            continue;
        }
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd_ < 0) {
            ::CloseHandle(h);
            ::DeleteFileW(files::Wide(temporary_).c_str());
            temporary_.clear();
            return Reason(error);
        }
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
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int n = ::_write(fd_, bytes.data(), chunk);
        if (n <= 0) {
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
        return ::_close(fd) == 0 || Reason(error);
    }
    // A full disk may show only when the data goes to it.
    if (::_commit(fd_) != 0)
        return Fail(error);
    if (!keepOpen) {
        const int fd = fd_;
        fd_ = -1;
        if (::_close(fd) != 0)
            return Fail(error);
    }
    if (!::MoveFileExW(files::Wide(temporary_).c_str(), files::Wide(target_).c_str(),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errno = ErrnoOf(::GetLastError());
        return Fail(error);
    }
    temporary_.clear();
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
        ::_close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::DeleteFileW(files::Wide(temporary_).c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error)
{
    WholeFile file;
    return file.Begin(path, error) && file.Write(bytes, error) && file.Commit(error);
}

} // namespace lw
