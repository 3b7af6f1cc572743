#pragma once

#include <string>
#include <vector>

namespace lw {

// loopwise-cli's command line and console on Windows: the arguments as typed, in UTF-8 (a tag
// or file name outside the console's code page arrives whole), and the console's output code
// page set to UTF-8 for the program's UTF-8 text.
std::vector<std::string> Utf8CommandLine();
void UseUtf8Console();

} // namespace lw
