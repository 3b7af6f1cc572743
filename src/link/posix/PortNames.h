#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace lw {

// Folder where a simulated transmitter publishes its port links (ttySIM0, ttySIM1, ...):
// $XDG_RUNTIME_DIR/loopwise when that is set, else /tmp/loopwise-<uid>.
std::string SimulatorLinkDir();

// Whether dir can be trusted as this user's simulator link folder; with create, a missing one
// is made with mode 0700 first. Whoever can write to the folder chooses what "Search Comm"
// opens, and its /tmp name is easy to guess: so a symbolic link, something other than a
// folder, a folder of another user or one that others may write to is refused, error saying
// why.
bool UsableSimulatorLinkDir(const std::string& dir, bool create, std::string& error);

// A simulator link is a symbolic link named ttySIM<n> to the pseudo-terminal a hart-sim serves.
// Beside it the hart-sim keeps its lock file, ttySIM<n>.lock, holding its process ID and the
// terminal the link leads to, one a line, with open-file-description write locks (fcntl
// F_OFD_SETLK) on it while it runs: on byte kSimulatorLinkClaim as it takes the name, and on
// byte kSimulatorLinkPublished once its record is written, before its link replaces the old
// one (until then the record and the link may still be those of the hart-sim before it). The
// locks end with the process however it ends, so a link whose lock nobody holds was left by a
// hart-sim that was killed; the pseudo-terminal number it names is reused at once, by any
// program, and nothing may be opened through it.
inline constexpr off_t kSimulatorLinkClaim = 0;
inline constexpr off_t kSimulatorLinkPublished = 1;

std::string SimulatorLinkLockPath(const std::string& link);

inline constexpr const char* kStaleSimulatorLinkReason = "simulator link left by a hart-sim that is no longer running";

enum class SimulatorLink {
    None, // name is not a simulator link
    Live, // a running hart-sim has published it, and it leads to the terminal that one serves
    Stale, // its hart-sim is gone (or the link leads elsewhere than the terminal it served)
};

// What `name` is; for a live link, servedPty (when given) receives the terminal its hart-sim
// serves. Asking takes no lock, so it never stands in the way of a hart-sim starting.
SimulatorLink CheckSimulatorLink(const std::string& name, std::string* servedPty = nullptr);

// The live simulator links in SimulatorLinkDir(); links left by a hart-sim that is gone are
// left out.
std::vector<std::string> SimulatorLinks();

} // namespace lw
