#pragma once

#include <string>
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

// The ttySIM links in SimulatorLinkDir().
std::vector<std::string> SimulatorLinks();

} // namespace lw
