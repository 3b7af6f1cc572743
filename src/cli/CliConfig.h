#pragma once

#include "CliSession.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace lw {

// What `config` and `journal` were asked for.
struct ConfigRequest {
    std::string action; // save, compare, restore
    std::string file;
    bool yes = false; // restore: write (without it, a dry run that shows the plan)
    bool withIdentity = false; // restore: the identity parameters too, to another instrument
    bool json = false;
};

// `config save|compare|restore FILE` on a session whose instrument was identified. Returns the
// program's exit code; results on out, progress and reasons on err (one line each).
int RunConfig(
    const ConfigRequest& request, CliSession& session, const Identity& identity, std::ostream& out, std::ostream& err);

// Checks the file before anything is sent: nothing but the exit code when it will do, else
// the reason on err and kExitFile when it cannot be read (or, for save, not written in its
// folder), kExitUsage with the line when it does not read as a configuration file.
int CheckConfigFile(const ConfigRequest& request, std::ostream& err);

// Why no file can be written at path (its folder missing, not a folder, or not writable);
// nothing when one can be. Asked before any instrument traffic, so that a run does not measure
// or read for minutes to fail at the end.
std::optional<std::string> CannotWriteBeside(const std::string& path);

// `journal`: the write journal as a table, or a JSON list.
int ShowJournal(bool json, std::ostream& out, std::ostream& err);

} // namespace lw
