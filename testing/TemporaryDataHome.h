#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace lw::test {

// Points XDG_DATA_HOME at a folder of the test program's own for as long as it runs, so the
// write journal of the tool (and of programs it starts) never lands in the user's folder.
// Define one at namespace scope in each test program that sends writes.
class TemporaryDataHome {
public:
    TemporaryDataHome()
    {
        char pattern[] = "/tmp/loopwise-data-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    ~TemporaryDataHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string JournalPath() const { return dir_ + "/loopwise-tool/write-journal.jsonl"; }

private:
    std::string dir_;
};

} // namespace lw::test
