#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lw::test {

// hart-sim as a child process, publishing its port link in a runtime folder of its own
// (never the user's). Its standard output goes to a file in that folder. A process that
// should find the link with the port search sets XDG_RUNTIME_DIR to RuntimeDir().
class HartSimProcess {
public:
    HartSimProcess(const std::string& program, const std::vector<std::string>& args)
        : program_(program)
        , args_(args)
    {
        char pattern[] = "/tmp/loopwise-hart-sim-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        Spawn();
    }

    ~HartSimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    HartSimProcess(const HartSimProcess&) = delete;
    HartSimProcess& operator=(const HartSimProcess&) = delete;

    // After Kill(): the same simulator started again in the same folder, so it publishes its
    // new pseudo-terminal under the same link name; true once the link is there.
    bool Restart()
    {
        if (pid_ > 0)
            return false;
        Spawn();
        return WaitForLink();
    }

    // After Kill(): started again in the same folder with other arguments (a HART-IP server on
    // the port the first one was given, say); its output starts afresh. True once it runs.
    bool RestartWith(std::vector<std::string> args)
    {
        if (pid_ > 0)
            return false;
        args_ = std::move(args);
        std::ofstream(dir_ + "/hart-sim.txt", std::ios::trunc);
        Spawn();
        return pid_ > 0;
    }

private:
    void Spawn()
    {
        const std::string& program = program_;
        const std::vector<std::string>& args = args_;
        std::vector<std::string> env { "XDG_RUNTIME_DIR=" + dir_ };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        std::vector<std::string> argv { program };
        argv.insert(argv.end(), args.begin(), args.end());
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> p;
            for (auto& s : strings)
                p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argp = pointers(argv);
        auto envp = pointers(env);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = dir_ + "/hart-sim.txt";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

public:
    bool Started() const { return pid_ > 0; }
    const std::string& RuntimeDir() const { return dir_; }
    // The first link a simulator publishes in the folder.
    std::string LinkPath() const { return dir_ + "/loopwise/ttySIM0"; }

    // True once the link exists (the pty is open and served), within five seconds.
    bool WaitForLink() const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            struct stat st { };
            if (pid_ > 0 && ::stat(LinkPath().c_str(), &st) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // With --hart-ip: the port number it serves on, once it says so within five seconds; 0 when
    // it does not.
    int WaitForHartIpPort() const
    {
        const std::string prefix = "hart-sim: hart-ip 127.0.0.1:";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream out(dir_ + "/hart-sim.txt");
            std::string line;
            while (std::getline(out, line))
                if (line.rfind(prefix, 0) == 0)
                    return std::atoi(line.c_str() + prefix.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // SIGKILL, as a crash or a pulled plug would end it: no clean-up of its own.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // SIGTERM (or the signal given); the exit status, or -1 when it did not exit normally
    // within three seconds.
    int Terminate(int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, signal);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    std::string program_;
    std::vector<std::string> args_;
    std::string dir_;
    pid_t pid_ = -1;
};

} // namespace lw::test
