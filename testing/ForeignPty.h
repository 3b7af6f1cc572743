#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace lw::test {

// A pseudo-terminal that another program holds, both sides open, its terminal side set as a
// shell's would be (9600 bit/s, whole lines, echo). Untouched() says whether those settings are
// still in place and nothing was written to it: what a tool must leave it.
class ForeignPty {
public:
    ForeignPty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname(master_) == nullptr)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios t {};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
            throw std::runtime_error("cannot open " + path_);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        t.c_lflag |= ICANON | ECHO;
        if (::tcsetattr(slave_, TCSANOW, &t) != 0 || ::tcgetattr(slave_, &settings_) != 0)
            throw std::runtime_error("cannot set " + path_);
    }
    ~ForeignPty()
    {
        ::close(slave_);
        ::close(master_);
    }
    ForeignPty(const ForeignPty&) = delete;
    ForeignPty& operator=(const ForeignPty&) = delete;

    const std::string& Path() const { return path_; }

    bool Untouched() const
    {
        termios now {};
        int written = -1;
        return ::tcgetattr(slave_, &now) == 0 && now.c_iflag == settings_.c_iflag && now.c_oflag == settings_.c_oflag
            && now.c_cflag == settings_.c_cflag && now.c_lflag == settings_.c_lflag && ::cfgetispeed(&now) == B9600
            && ::cfgetospeed(&now) == B9600 && ::ioctl(master_, FIONREAD, &written) == 0 && written == 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    termios settings_ {};
};

// What the kernel does to a link left by a killed hart-sim when it hands the pty number on:
// the link and the record in its lock file now name the pty of another program. The lock
// file keeps its first line (the process ID).
inline void HandLinkOn(const std::string& link, const std::string& pty)
{
    const std::string lock = link + ".lock";
    std::string pid;
    std::getline(std::ifstream(lock), pid);
    std::ofstream(lock, std::ios::trunc) << pid << '\n' << pty << '\n';
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty, link);
}

} // namespace lw::test
