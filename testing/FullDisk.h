#pragma once

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A disk that is full after a number of bytes, without a special mount: the system's file size
// limit, set in a child process only. With SIGXFSZ ignored, a write past the limit comes back
// short and the next one fails with EFBIG ("File too large"), as a write to a full disk comes
// back short and then fails with ENOSPC.
namespace lw::test {

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/loopwise-files-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Every name in the folder, hidden ones included, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // The file's bytes; "<none>" when it cannot be read.
    std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string dir_;
};

// The same limit on this process while it lives, for the window tests (a program with threads
// of its own does not fork safely).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

// Runs `body` in a child process whose files may not grow beyond `bytes`; what it returns comes
// back. For test programs without threads of their own (the child carries on from a fork).
inline std::string InFullDiskChild(rlim_t bytes, const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "<pipe failed>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string said = body();
        for (std::size_t done = 0; done < said.size();) {
            const ssize_t n = ::write(pipeFds[1], said.data() + done, said.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<the child process failed>";
    return said;
}

struct ProgramRun {
    int exitCode = -1; // -1 when it did not exit by itself
    int signal = 0; // the signal that ended it, if one did
    std::string out, err;
};

// A program as a child process, its standard input a pipe the test writes to, its output
// collected as it comes; with a limit, its files (not its output) may not grow beyond that many
// bytes.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& args, std::optional<rlim_t> fileSizeLimit = {})
    {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
                ::close(fd);
            if (fileSizeLimit) {
                std::signal(SIGXFSZ, SIG_IGN); // kept across exec
                rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = *fileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        fds_[0] = { out[0], POLLIN, 0 };
        fds_[1] = { err[0], POLLIN, 0 };
        std::signal(SIGPIPE, SIG_IGN); // a program that ended before reading its input
    }
    ~ChildProgram()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        for (pollfd& p : fds_)
            if (p.fd >= 0)
                ::close(p.fd);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    void Input(const std::string& text)
    {
        if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) { }
    }
    void CloseInput()
    {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }
    // Collects output until the standard output holds `text`, for at most a minute (a bound on
    // a program that hangs, not a measure of its speed): true when it does.
    bool WaitForOutput(const std::string& text)
    {
        for (int rounds = 0; run_.out.find(text) == std::string::npos; ++rounds)
            if (rounds == 600 || !Collect(100))
                return run_.out.find(text) != std::string::npos;
        return true;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // Ends the input, collects the output to its end and waits for the program to end.
    ProgramRun Finish()
    {
        CloseInput();
        while (Collect(-1)) { }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status))
            run_.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            run_.signal = WTERMSIG(status);
        return run_;
    }

private:
    // One wait for output; false once both outputs have ended.
    bool Collect(int timeoutMs)
    {
        if (fds_[0].fd < 0 && fds_[1].fd < 0)
            return false;
        // Polled through a local copy: at -O1 with the sanitizers, GCC takes the member array
        // for its first pollfd's fd and refuses the call as an overflow.
        std::array<pollfd, 2> polled { fds_[0], fds_[1] };
        if (::poll(polled.data(), polled.size(), timeoutMs) <= 0)
            return true;
        for (std::size_t i = 0; i < polled.size(); ++i)
            fds_[i].revents = polled[i].revents;
        std::string* texts[2] = { &run_.out, &run_.err };
        for (int i = 0; i < 2; ++i) {
            if (fds_[i].fd < 0 || fds_[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds_[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(fds_[i].fd);
            fds_[i].fd = -1;
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    pollfd fds_[2] {};
    ProgramRun run_;
};

// A program run to its end with `input` on its standard input.
inline ProgramRun RunProgram(
    const std::vector<std::string>& args, const std::string& input, std::optional<rlim_t> fileSizeLimit = {})
{
    ChildProgram program(args, fileSizeLimit);
    program.Input(input);
    return program.Finish();
}

} // namespace lw::test
