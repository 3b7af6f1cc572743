#include "Configuration.h"
#include "JsonReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

// How much a configuration file may hold, and a large object read in linear time.
namespace lw::test {
namespace {

class ConfigFileSize : public ::testing::Test {
protected:
    ConfigFileSize()
    {
        char pattern[] = "/tmp/loopwise-size-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~ConfigFileSize() override { std::filesystem::remove_all(dir_); }

    // A file of `bytes` bytes: holes for the large ones, so nothing is written to disk.
    std::string File(const std::string& name, std::uintmax_t bytes) const
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "{}";
        std::filesystem::resize_file(path, bytes);
        return path;
    }

    std::string dir_;
};

TEST_F(ConfigFileSize, LargerThanOneMebibyteIsRefusedWithWords)
{
    const struct {
        std::string path;
        const char* error; // after "<path>: "; nullptr: read whole
    } cases[] = {
        { File("huge.json", 100u << 20), "file too large: 104857600 bytes, at most 1048576" },
        { File("one-over.json", (1u << 20) + 1), "file too large: 1048577 bytes, at most 1048576" },
        { File("at-limit.json", 1u << 20), nullptr },
        // A stream says no size: it is read to one byte past the limit and no further.
        { "/dev/zero", "file too large: more than 1048576 bytes, at most 1048576" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const auto text = ReadWholeFile(c.path, &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(text) << error;
            EXPECT_EQ(text->size(), 1u << 20);
            EXPECT_EQ(text->substr(0, 2), "{}");
            continue;
        }
        EXPECT_FALSE(text);
        EXPECT_EQ(error, c.path + ": " + c.error);
    }
    std::string error;
    EXPECT_FALSE(ReadWholeFile(dir_, &error));
    EXPECT_EQ(error, "cannot read " + dir_ + ": Is a directory");
    EXPECT_FALSE(ReadWholeFile(dir_ + "/missing.json", &error));
    EXPECT_EQ(error, "cannot open " + dir_ + "/missing.json: No such file or directory");
}

// An object of n members "m0".."m<n-1>", one a line from line 2 on, with `extra` before the end.
std::string ManyMembers(int n, const std::string& extra = {})
{
    std::string text = "{\n";
    for (int i = 0; i < n; ++i)
        text += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    return text + extra + "\"end\": 0}";
}

TEST(JsonReader, AnObjectOfManyMembersReadsAndADuplicateIsStillFound)
{
    // About 1 MiB: every name compared with every other took minutes.
    constexpr int kMembers = 70000;
    const std::string many = ManyMembers(kMembers);
    ASSERT_GT(many.size(), 1000000u);
    JsonError error;
    const auto read = ReadJson(many, &error);
    ASSERT_TRUE(read) << error.Text();
    EXPECT_EQ(read->Members()->size(), kMembers + 1u);
    EXPECT_EQ(*read->Member("m69999")->Number(), 69999.0);

    EXPECT_FALSE(ReadJson(ManyMembers(kMembers, "\"m0\": 1,\n"), &error));
    EXPECT_EQ(error.Text(), "line 70002: the name \"m0\" appears twice in one object");
    // Names are unique within one object, not across objects.
    EXPECT_TRUE(ReadJson("[{\"a\": {\"a\": 1}}, {\"a\": 2}]", &error)) << error.Text();
}

} // namespace
} // namespace lw::test
