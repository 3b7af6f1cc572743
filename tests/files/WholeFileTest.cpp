#include "WholeFile.h"
#include "FullDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

// Files written whole on real files in a temporary folder; the full disk is a file size limit in
// a child process.
namespace lw::test {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A disk that fills up part way: the old file stays byte for byte, nothing is left beside it and
// the reason is the system's. The limit lies below, at and above the old file's size, so the new
// file is cut short wherever the old one ended; a new file where none was leaves nothing.
TEST(WholeFile, AFullDiskLeavesTheOldFileAsItWasAndSaysWhy)
{
    const std::string previous(3000, 'o');
    const std::string next(12000, 'n');
    const struct {
        const char* name;
        bool old;
        rlim_t limit;
    } cases[] = {
        { "nothing fits", true, 0 },
        { "less than the old file", true, 1000 },
        { "as much as the old file", true, 3000 },
        { "more than the old file", true, 8192 },
        { "no old file", false, 4096 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        if (c.old)
            folder.Put("points.csv", previous);
        const std::string said = InFullDiskChild(c.limit, [&] {
            std::string error;
            return WriteWholeFile(folder.Path("points.csv"), next, error) ? std::string("written") : error;
        });
        EXPECT_EQ(said, "File too large");
        EXPECT_EQ(folder.Read("points.csv"), c.old ? previous : "<none>");
        EXPECT_EQ(folder.Names(), c.old ? std::vector<std::string> { "points.csv" } : std::vector<std::string> {});
    }
}

TEST(WholeFile, ReplacesTheFileKeepingItsPermissionsAndANewOneTakesTheUmask)
{
    ScratchFolder folder;
    const std::string path = folder.Path("log.txt");
    std::string error;
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(WriteWholeFile(path, "first", error)) << error;
    ::umask(mask);
    EXPECT_EQ(ModeOf(path), 0640u);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(WriteWholeFile(path, "second, longer", error)) << error;
    EXPECT_EQ(folder.Read("log.txt"), "second, longer");
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "log.txt" });

    // Begun and dropped (or a failure on the way): the old file stays, nothing is left beside it.
    {
        WholeFile file;
        ASSERT_TRUE(file.Begin(path, error)) << error;
        ASSERT_TRUE(file.Write("third", error)) << error;
        EXPECT_EQ(folder.Names().size(), 2u) << "the new file beside the old one";
    }
    EXPECT_EQ(folder.Read("log.txt"), "second, longer");
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "log.txt" });
}

// A symbolic link at the path stays a link, and the file it leads to (through relative and
// absolute links, in another folder, not there yet) is the one written.
TEST(WholeFile, FollowsSymbolicLinksToTheFileTheyName)
{
    ScratchFolder folder;
    fs::create_directory(folder.Path("real"));
    folder.Put("real/config.json", "old");
    fs::create_symlink("real/config.json", folder.Path("relative"));
    fs::create_symlink(folder.Path("relative"), folder.Path("absolute")); // a chain of two
    fs::create_symlink("real/new.json", folder.Path("dangling"));
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        { "relative", "real/config.json" },
        { "absolute", "real/config.json" },
        { "dangling", "real/new.json" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::string error;
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(WriteWholeFile(folder.Path(c.link), text, error)) << error;
        EXPECT_TRUE(fs::is_symlink(folder.Path(c.link)));
        EXPECT_EQ(folder.Read(c.target), text);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string> { "absolute", "dangling", "real", "relative" }));
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(folder.Path("real")))
        real.push_back(e.path().filename().string());
    std::sort(real.begin(), real.end());
    EXPECT_EQ(real, (std::vector<std::string> { "config.json", "new.json" }));
}

// What cannot be written is refused in words and nothing changes; a device is written straight,
// never replaced by a file.
TEST(WholeFile, RefusesWithTheReasonAndWritesADeviceStraight)
{
    ScratchFolder folder;
    fs::create_directory(folder.Path("folder"));
    fs::create_symlink("loop-b", folder.Path("loop-a"));
    fs::create_symlink("loop-a", folder.Path("loop-b"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        { folder.Path("missing/out.csv"), "No such file or directory" },
        { folder.Path("folder"), "Is a directory" },
        { folder.Path("loop-a"), "Too many levels of symbolic links" },
        { "", "No such file or directory" },
        { "/dev/full", "No space left on device" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(WriteWholeFile(c.path, "text", error));
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string> { "folder", "loop-a", "loop-b" }));
    EXPECT_TRUE(fs::is_empty(folder.Path("folder")));

    std::string error;
    EXPECT_TRUE(WriteWholeFile("/dev/null", "text", error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Put in place and kept open: what follows is appended to the file at the path.
TEST(WholeFile, CommittedOpenTheFileTakesMore)
{
    ScratchFolder folder;
    folder.Put("run.csv", "an older recording\n");
    WholeFile file;
    std::string error;
    ASSERT_TRUE(file.Begin(folder.Path("run.csv"), error)) << error;
    ASSERT_TRUE(file.Write("header\n", error)) << error;
    EXPECT_EQ(folder.Read("run.csv"), "an older recording\n");
    const int fd = file.CommitOpen(error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(folder.Read("run.csv"), "header\n");
    ASSERT_EQ(::write(fd, "row\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(folder.Read("run.csv"), "header\nrow\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string> { "run.csv" });
}

} // namespace
} // namespace lw::test
