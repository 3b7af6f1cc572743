// Files written whole on Windows, on real files in a temporary folder.
#include "FileCalls.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <random>
#include <sstream>

namespace lw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the system temporary directory, removed in TearDown, so
// Entries counts only what that test's writes left behind.
class WholeFileWin32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random number in the folder name keeps separate runs that share the temporary
        // directory apart.
        folder_ = fs::temp_directory_path() / ("wholefile-" + std::to_string(std::random_device {}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The u8string path is copied byte for byte into a std::string through Utf8, so WriteWholeFile
    // receives the UTF-8 bytes unchanged.
    std::string Path(const std::u8string& name) const { return (folder_ / name).u8string() | Utf8(); }
    static std::string Read(const std::string& path)
    {
        // Binary mode returns the bytes exactly as stored, with no \r\n translation, so the checks
        // see what was written.
        std::ifstream in(files::PathOf(path), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Names in the folder: a file left behind by a failed or dropped write shows here.
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

    struct Utf8 {
        friend std::string operator|(const std::u8string& s, Utf8) { return std::string(s.begin(), s.end()); }
    };

    fs::path folder_;
};

TEST_F(WholeFileWin32Test, ReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    // A name outside the ANSI code page shows that the path goes to Windows as UTF-16.
    const std::string path = Path(u8"Prüfung-\u6e29\u5ea6.json");
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, "old\r\n", error)) << error;
    // The length 10 is given explicitly so the embedded \0 and the "bytes" after it are kept;
    // built from the literal alone, the string would stop at "new\n".
    ASSERT_TRUE(WriteWholeFile(path, std::string("new\n\0bytes", 10), error)) << error;
    EXPECT_EQ(Read(path), std::string("new\n\0bytes", 10)); // binary: no \r added, no cut at 0
    // One entry after two writes: replacing the file left no temporary beside it.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WholeFileWin32Test, ADroppedOrRefusedWriteLeavesTheOldFile)
{
    const std::string path = Path(u8"points.csv");
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, "kept", error)) << error;
    {
        // The WholeFile is destroyed at the closing brace without a commit, so the half-written
        // data must never reach the path.
        WholeFile file;
        ASSERT_TRUE(file.Begin(path, error)) << error;
        ASSERT_TRUE(file.Write("half", error)) << error;
    } // never committed
    EXPECT_EQ(Read(path), "kept");
    EXPECT_EQ(Entries(), 1u);

    // A path that is an existing folder, and one whose parent is missing, must both fail with a
    // message.
    EXPECT_FALSE(WriteWholeFile(folder_.string(), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteWholeFile(Path(u8"missing/points.csv"), "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Entries(), 1u);

    // A read-only file is not replaced behind the user's back.
    fs::permissions(files::PathOf(path), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(WriteWholeFile(path, "x", error));
    fs::permissions(files::PathOf(path), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read(path), "kept");
}

TEST_F(WholeFileWin32Test, CommitOpenPutsTheFileInPlaceAndKeepsItOpenForMore)
{
    const std::string path = Path(u8"recording.csv");
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, "before", error)) << error;
    WholeFile file;
    ASSERT_TRUE(file.Begin(path, error)) << error;
    ASSERT_TRUE(file.Write("header\n", error)) << error;
    // A negative result means failure with error set. Otherwise the file is already in place, and
    // writes through the descriptor follow its contents.
    const int fd = file.CommitOpen(error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(Read(path), "header\n");
    ASSERT_EQ(::_write(fd, "row\n", 4), 4);
    ::_close(fd);
    EXPECT_EQ(Read(path), "header\nrow\n");
    EXPECT_EQ(Entries(), 1u);
}

// The expected path is LOCALAPPDATA, then the loopwise-tool folder, then the given name.
TEST(ProgramDataPathTest, IsUnderLocalAppData)
{
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(
        files::ProgramDataPath("write-journal.jsonl"), std::string(local) + "\\loopwise-tool\\write-journal.jsonl");
}

} // namespace
} // namespace lw
