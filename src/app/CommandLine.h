#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace lw {

// What loopwise-tool was asked on its command line.
struct CommandLine {
    // Set when the program ends at once: 0 after --help or --version, 2 after a bad argument.
    std::optional<int> exitCode;
    // --port NAME: offered in the port list at start, or empty.
    std::string port;
};

// Parses the arguments, the program name first. Before the application exists its own options
// (-platform, -style, …) are still among them, so the first look is lenient: it only answers
// --help and --version (which need no display) and lets everything else through. The strict
// look, on what the application left, reports anything unknown. Help and version go to out,
// errors to err.
CommandLine ParseCommandLine(const std::vector<std::string>& args, bool strict, std::ostream& out, std::ostream& err);

// The --version line.
std::string VersionLine();

} // namespace lw
