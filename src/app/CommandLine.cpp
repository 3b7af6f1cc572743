/*
 * A CLI11 parser is built with --help, --version and a --port option that fills result.port. In
 * the lenient pass unknown arguments and parse errors are let through with no exit code set; in
 * the strict pass a parse error is printed to err and gives exit code 2. Help and version are
 * printed through cli.exit, which sets the exit code.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace lw {

std::string VersionLine()
{
    return "loopwise-tool " LOOPWISE_VERSION;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, bool strict, std::ostream& out, std::ostream& err)
{
    CommandLine result;
    CLI::App cli("Configures and diagnoses a HART 4-20 mA pressure transmitter through a HART modem on a serial\n"
                 "port. The program is its window; the options below only prepare it.",
        "loopwise-tool");
    cli.set_version_flag("--version", VersionLine(), "Print the version and exit");
    cli.set_help_flag("-h,--help", "Print this help and exit");
    cli.add_option("--port", result.port,
           "Put NAME into the port list and select it at start, as if typed; \"Open Comm\" then opens it. "
           "Nothing is stored.")
        ->option_text("NAME");
    cli.footer("The tool acts as secondary master unless the engineering page chooses the first master (kept in\n"
               "~/.config/quorixHART6.ini); loopwise-cli acts as primary master unless given --secondary.\n"
               "The toolkit's standard options (-platform, -style, ...) are accepted as well.");
    // The lenient pass accepts extras so the toolkit's own options such as -platform do not stop
    // it.
    cli.allow_extras(!strict);

    // The pointers point into the strings of args, which must stay unchanged until parse returns.
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    try {
        cli.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success& done) {
        result.exitCode = cli.exit(done, out, err);
    } catch (const CLI::ParseError& error) {
        // A lenient pass swallows the error and leaves the decision to the strict pass.
        if (strict) {
            err << "loopwise-tool: " << error.what() << "\nRun with --help for the options.\n";
            result.exitCode = 2;
        }
    }
    return result;
}

} // namespace lw
