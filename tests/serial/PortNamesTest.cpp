// The simulator link folder: made private, and refused when someone else could choose what
// "Search Comm" finds in it.
#include "PortNames.h"
#include "HeldSimulatorLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder made by mkdtemp and removed whole afterwards; TearDown also unsets
// XDG_RUNTIME_DIR, which the search test points into that folder.
class SimulatorLinkDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so on success pattern holds the path of the
        // created folder.
        char pattern[] = "/tmp/loopwise-dir-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A folder that belongs to another user: ours handed over when we may, else the root's.
    std::string ForeignFolder()
    {
        const fs::path dir = root / "foreign";
        fs::create_directory(dir);
        ::chmod(dir.c_str(), 0700);
        // As root the folder is handed to uid and gid 65534; if that fails, the empty result makes
        // the test's ASSERT stop it. Without root, "/" already belongs to another user.
        if (::geteuid() == 0)
            return ::chown(dir.c_str(), 65534, 65534) == 0 ? dir.string() : std::string();
        return "/";
    }

    fs::path root;
};

TEST_F(SimulatorLinkDirTest, CreatedPrivateAndRefusedWhereOthersCouldWrite)
{
    const fs::path own = root / "own";
    fs::create_directory(own);
    ::chmod(own.c_str(), 0700);
    const fs::path open = root / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    const fs::path groupWritable = root / "group";
    fs::create_directory(groupWritable);
    ::chmod(groupWritable.c_str(), 0770);
    // The symbolic link leads to the private folder "own" and must still be refused, so the check
    // does not follow it.
    fs::create_directory_symlink(own, root / "link");
    ::close(::creat((root / "file").c_str(), 0600));
    const std::string foreign = ForeignFolder();
    ASSERT_FALSE(foreign.empty());

    const struct {
        std::string dir;
        bool create;
        bool usable;
        // Each refusal is expected as the folder's path followed by this text, for example
        // root/open plus " can be written by other users".
        std::string why; // the end of the refusal
    } cases[] = {
        { (root / "new").string(), true, true, "" },
        { (root / "nested" / "new").string(), true, true, "" },
        { (root / "missing").string(), false, false, ": No such file or directory" },
        { own.string(), false, true, "" },
        { own.string(), true, true, "" },
        { open.string(), true, false, " can be written by other users" },
        { groupWritable.string(), false, false, " can be written by other users" },
        { (root / "link").string(), true, false, " is a symbolic link" },
        { (root / "file").string(), true, false, " is not a folder" },
        { foreign, true, false, " belongs to another user" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string error;
        EXPECT_EQ(UsableSimulatorLinkDir(c.dir, c.create, error), c.usable);
        if (c.usable) {
            struct stat st { };
            ASSERT_EQ(::lstat(c.dir.c_str(), &st), 0);
            // An accepted folder, whether made or found, must have no group or other permission
            // bits.
            EXPECT_EQ(st.st_mode & 077, 0u) << "private";
        } else {
            EXPECT_EQ(error, c.dir + c.why);
        }
    }
}

// "Search Comm" lists no link from a folder it cannot trust.
TEST_F(SimulatorLinkDirTest, SearchIgnoresLinksInAFolderItCannotTrust)
{
    const fs::path runtime = root / "runtime";
    fs::create_directories(runtime / "loopwise");
    ::chmod((runtime / "loopwise").c_str(), 0700);
    // The held link leads to /dev/null and has its lock file beside it, as a running hart-sim
    // would leave it.
    const test::HeldSimulatorLink link((runtime / "loopwise" / "ttySIM0").string(), "/dev/null");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_EQ(SimulatorLinks().size(), 1u);

    ::chmod((runtime / "loopwise").c_str(), 0777);
    EXPECT_TRUE(SimulatorLinks().empty()) << "others may write to it";
    ::chmod((runtime / "loopwise").c_str(), 0700);
    if (::geteuid() == 0) {
        // lchown changes the folder itself, and only root may give it away.
        ASSERT_EQ(::lchown((runtime / "loopwise").c_str(), 65534, 65534), 0);
        EXPECT_TRUE(SimulatorLinks().empty()) << "it belongs to another user";
    }
}

} // namespace
} // namespace lw
