#pragma once

#include "PortNames.h"

#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace lw::test {

// A simulator link as a running hart-sim keeps it: the link to pty, and beside it the lock file
// recording this process and `recorded` (the pty itself unless told otherwise), locked whole
// (the name claimed and the link published) while this lives or until Release(), as a killed
// hart-sim lets go of it.
class HeldSimulatorLink {
public:
    HeldSimulatorLink(const std::string& link, const std::string& pty, const std::string& recorded = {})
    {
        std::filesystem::create_symlink(pty, link);
        lock_ = ::open(SimulatorLinkLockPath(link).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const std::string record = std::to_string(::getpid()) + "\n" + (recorded.empty() ? pty : recorded) + "\n";
        struct flock whole { };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (lock_ < 0 || ::write(lock_, record.data(), record.size()) != static_cast<ssize_t>(record.size())
            || ::fcntl(lock_, F_OFD_SETLK, &whole) != 0)
            throw std::runtime_error("cannot hold the lock of " + link);
    }
    ~HeldSimulatorLink() { Release(); }
    HeldSimulatorLink(const HeldSimulatorLink&) = delete;
    HeldSimulatorLink& operator=(const HeldSimulatorLink&) = delete;

    void Release()
    {
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
    }

private:
    int lock_ = -1;
};

} // namespace lw::test
