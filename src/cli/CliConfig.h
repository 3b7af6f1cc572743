#pragma once

#include "CliSession.h"

#include <iosfwd>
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

// Checks the file before anything is sent: nothing but the exit code when it is readable,
// else kExitUsage with the line and reason on err. Save needs no file to read.
int CheckConfigFile(const ConfigRequest& request, std::ostream& err);

// `journal`: the write journal as a table, or a JSON list.
int ShowJournal(bool json, std::ostream& out, std::ostream& err);

} // namespace lw
