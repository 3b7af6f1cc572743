#include "HartSimProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <poll.h>
#include <sstream>

// The scan as a person at a terminal meets it, in real time against hart-sim: each instrument
// is printed the moment it answered, and Ctrl-C keeps what was found.
namespace lw::test {
namespace {

// loopwise-cli as a child process, its standard output on a pipe read here, its standard error
// in a file.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::string& errPath)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> words { LOOPWISE_CLI_PATH };
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~CliProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The next line of standard output; what came when it ends first (or after a minute, so a
    // broken program fails the test instead of hanging it).
    std::string Line()
    {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end + 1);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd p { out_, POLLIN, 0 };
            char buffer[512];
            const ssize_t n = ::poll(&p, 1, 60000) == 1 ? ::read(out_, buffer, sizeof buffer) : 0;
            if (n <= 0)
                return std::exchange(pending_, {});
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The exit code once it has exited.
    int Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

TEST(ScanAsItGoes, TheFirstInstrumentComesWhileItRunsAndCtrlCKeepsWhatWasFound)
{
    HartSimProcess sim(HART_SIM_PATH, { "--instruments", "0,5,63" });
    ASSERT_TRUE(sim.WaitForLink());
    const std::string errPath = sim.RuntimeDir() + "/scan.err";
    CliProcess scan({ "--port", sim.LinkPath(), "--no-journal", "scan", "--json-lines" }, errPath);

    // Read while the scan goes on: 62 addresses are still to be probed.
    const std::string first = scan.Line();
    EXPECT_EQ(first.rfind("{\"polling-address\":0,\"long-address\":\"1a7c001234\"", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with("\"tag\":\"PT-0\"}\n")) << first;
    scan.Signal(SIGINT);

    std::vector<std::string> rest;
    for (std::string line = scan.Line(); !line.empty(); line = scan.Line())
        rest.push_back(line);
    EXPECT_EQ(scan.Wait(), 130);
    // Each line whole; address 5 may have answered before the interruption arrived.
    for (const std::string& line : rest) {
        EXPECT_EQ(line.rfind("{\"polling-address\":", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with("}\n")) << line;
    }
    std::ifstream in(errPath);
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    const std::string found = rest.empty() ? "scan: 1 instrument found: 0\n" : "scan: 2 instruments found: 0, 5\n";
    EXPECT_NE(err.find(found + "scan: interrupted before polling address "), std::string::npos) << err;
    EXPECT_NE(err.find("scan: found at polling address 0: long address 1a7c001234, tag PT-0\n"), std::string::npos)
        << err;
}

} // namespace
} // namespace lw::test
