#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The few file calls the configuration and the journal need that differ between POSIX and
// Windows. Paths are UTF-8 everywhere; descriptors are the C library's (binary, not inherited
// by child programs). Each call that fails leaves errno saying why.
namespace lw::files {

// Opens an existing file for reading; -1 on failure.
int OpenForReading(const std::string& path);
// Opens a file for appending, made when missing (readable by all, writable by the owner).
int OpenForAppending(const std::string& path);
// Opens (or makes) a lock file and waits until this program holds it exclusively (where the
// file system has locks); the lock ends when the descriptor is closed. -1 on failure.
int OpenLocked(const std::string& path);
// Puts the file's data on the disk.
bool SyncData(int fd);
// Cuts the file back to `size` bytes.
bool TruncateTo(int fd, std::int64_t size);

// True when this program may make files in the folder (errno says why not).
bool MayWriteIn(const std::filesystem::path& folder);

// The path for the standard library's file calls (UTF-8 on every system).
std::filesystem::path PathOf(const std::string& path);

// Where the program keeps its own files for this user: $XDG_DATA_HOME/loopwise-tool, else
// ~/.local/share/loopwise-tool; on Windows %LOCALAPPDATA%\loopwise-tool. A file name given is
// joined on with the system's separator.
std::string ProgramDataPath(const std::string& name = {});

#ifdef _WIN32
// UTF-8 to the UTF-16 of Windows' wide calls, and back; invalid bytes become U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
#endif

} // namespace lw::files
