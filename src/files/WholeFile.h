#pragma once

#include <string>
#include <string_view>

namespace lw {

// A file written whole or not at all. The bytes go to a new file in the same folder as the
// file they replace; every write, the sync to the disk and the close are checked, and only then
// is the new file renamed over the old one. Whatever fails on the way, the new file goes, the
// old one stays as it was, and the caller gets the system's reason in words ("No space left on
// device").
//
// A symbolic link at the path is followed: the file it points to is replaced and the link
// stays. A file the user may not write is refused as writing it in place would be, even though
// the folder would let it be replaced. A device, pipe or socket at the path (/dev/stdout, say)
// has nothing to replace and is written straight; a folder is refused.
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // A file begun and not committed is discarded.
    ~WholeFile();

    // Makes the new file for `path`. False with the reason when it cannot be made (a missing
    // folder, no permission, a folder at the path); nothing has changed then.
    bool Begin(const std::string& path, std::string& error);
    // Appends bytes to the new file. False with the reason; the new file is gone then.
    bool Write(std::string_view bytes, std::string& error);
    // Puts the new file in place. False with the reason; the old file is as it was.
    bool Commit(std::string& error);
    // Puts the new file in place and leaves it open for more to be appended: its descriptor,
    // which the caller then owns and closes, or -1 with the reason.
    int CommitOpen(std::string& error);
    // Drops the new file; the old one stays.
    void Discard();

    // The file that is replaced: the path with its symbolic links followed.
    const std::string& Target() const { return target_; }

private:
    bool Fail(std::string& error);
    bool PutInPlace(std::string& error, bool keepOpen);

    int fd_ = -1;
    std::string target_;
    std::string temporary_; // empty when the target is written straight
};

// The whole file in one call: Begin, Write, Commit. False with the reason.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

} // namespace lw
