/*
 * Builds the hart-sim command line with CLI11 and turns the arguments into a HartSimOptions.
 * Describe binds every option to a field of the options or of their TransmitterConfig through
 * callbacks that capture references, so the options object must outlive the parse.
 * ParseHartSimOptions runs that parse and then rejects combinations of options that no single
 * option's check can see. HartSimUsage builds the same description only to print its help text.
 */
#include "HartSimOptions.h"

#include "ForeignInstrument.h"
#include "MultidropConfigs.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>
#include <set>

namespace lw {
namespace {

// A decimal number that is neither infinite nor NaN.
const CLI::Validator kFinite(
    [](std::string& text) {
        // The cast fails on text that is not a number, and isfinite then rejects "inf" and "nan",
        // which do parse as doubles.
        double value = 0.0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value))
            return "expected a finite number, got \"" + text + "\"";
        // CLI11 reads an empty message from a validator as a pass.
        return std::string();
    },
    "NUMBER");

// Whole numbers are read into long first, so a negative one cannot wrap into a small unsigned.
void AddWhole(CLI::App& cli, const std::string& name, long low, long high, std::function<void(long)> apply,
    const std::string& help)
{
    // The Range check runs on the text before the callback does, so "-1" for a 0..255 byte fails
    // here instead of reaching the cast.
    cli.add_option_function<long>(name, std::move(apply), help)->check(CLI::Range(low, high))->option_text("N");
}

// The command line of hart-sim, parsing into `options`.
std::unique_ptr<CLI::App> Describe(HartSimOptions& options)
{
    auto cli = std::make_unique<CLI::App>(
        "Serves a simulated HART pressure transmitter on a pseudo-terminal at 1200 bit/s, prints its path,\n"
        "publishes the link ttySIMn to it in $XDG_RUNTIME_DIR/loopwise/ (or /tmp/loopwise-<uid>/), where the\n"
        "tool's \"Search Comm\" finds it, and runs until SIGINT, SIGTERM or SIGHUP.",
        "hart-sim");
    // Giving an option twice keeps its last value instead of failing.
    cli->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    cli->get_formatter()->column_width(24);
    cli->set_help_flag("-h,--help", "show this text");
    cli->set_version_flag("--version", HartSimVersion(), "show the version");
    // Each lambda below captures this reference, so `options` must stay alive until the parse is
    // done.
    TransmitterConfig& config = options.config;

    // First: options given with it (an address, a revision, a flow) apply to the foreign instrument.
    cli->add_flag_callback(
        "--foreign", [&config] { config = ForeignFlowConfig(config); },
        "another maker's instrument: a HART 7 mass flow device of manufacturer 0x00F9 (expanded device type "
        "0xF9FD), PV in kg/h, four device variables, dates day-month-year, none of the commands 128-253; "
        "--pressure and the limits are then in kg/h");
    // The cast to int cannot overflow, because the range check has already limited the value to
    // 0..63.
    AddWhole(
        *cli, "--address", 0, 63, [&config](long n) { config.pollingAddress = static_cast<int>(n); },
        "polling address 0..63 (default 0)");
    cli->add_option_function<std::string>(
           "--instruments",
           [&options](const std::string& text) {
               // The list is rebuilt from this text alone, so it holds nothing from any earlier
               // value.
               options.instruments.clear();
               std::set<long> seen;
               std::size_t at = 0;
               // The test uses `<=` so that the field after the last comma is still read. For
               // "0,5,63" the fields are "0" (at 0), "5" (at 2) and "63" (at 4); `at` then becomes
               // 7, past the size of 6, and the loop ends.
               while (at <= text.size()) {
                   const std::size_t comma = std::min(text.find(',', at), text.size());
                   long address = -1;
                   // An empty field fails the cast, so empty text and a trailing comma are
                   // rejected. The insert returns false for an address seen before, as in "5,5".
                   if (!CLI::detail::lexical_cast(text.substr(at, comma - at), address) || address < 0 || address > 63
                       || !seen.insert(address).second)
                       throw CLI::ValidationError("--instruments",
                           "expected distinct polling addresses 0..63 separated by commas, got \"" + text + "\"");
                   options.instruments.push_back(static_cast<int>(address));
                   at = comma + 1;
               }
           },
           "instruments on one line at these polling addresses (such as 0,5,63), each with device ID "
           "--device-id + address and tag PT-<address>; the one addressed answers")
        ->option_text("A,B,...");
    // Only revisions 5 and 7 pass the check; any other number is refused before the callback runs.
    cli->add_option_function<int>(
           "--revision", [&config](int n) { config.universalRevision = n; }, "universal command revision (default 7)")
        ->check(CLI::IsMember({ 5, 7 }))
        ->option_text("5|7");
    AddWhole(
        *cli, "--manufacturer", 0, 255, [&config](long n) { config.manufacturerId = static_cast<std::uint8_t>(n); },
        "manufacturer identification 0..255 (default 90)");
    AddWhole(
        *cli, "--device-type", 0, 255, [&config](long n) { config.deviceType = static_cast<std::uint8_t>(n); },
        "device type 0..255 (default 124)");
    // 0xFFFFFF, or 16777215, is the largest value that fits in three bytes.
    AddWhole(
        *cli, "--device-id", 0, 0xFFFFFF, [&config](long n) { config.deviceId = static_cast<std::uint32_t>(n); },
        "device identification 0..16777215 (default 0x001234)");
    cli->add_flag("--burst", config.burstMode, "start in burst mode");
    cli->add_option_function<std::string>(
           "--fault",
           [&options](const std::string& text) {
               // Without a colon, `colon` is npos, so the substring is the whole text and `count`
               // stays -1, which means every reply is spoiled.
               const auto colon = text.find(':');
               const auto kind = FaultKindFromName(text.substr(0, colon));
               if (!kind)
                   throw CLI::ValidationError("--fault", "unknown kind \"" + text.substr(0, colon) + "\"");
               long count = -1;
               // The upper bound of 1000000 keeps the later cast to int within range.
               if (colon != std::string::npos
                   && (!CLI::detail::lexical_cast(text.substr(colon + 1), count) || count < 1 || count > 1000000))
                   throw CLI::ValidationError("--fault", "expected KIND:N with N a positive count");
               // A kind that is not recognised has already thrown above, so `kind` holds a value
               // here.
               options.fault = *kind;
               options.faultCount = static_cast<int>(count);
           },
           "spoil the next N replies (default all): silence, bad-check, late, noise, other-master, "
           "other-request, gap-cut")
        ->option_text("KIND[:N]");
    AddWhole(
        *cli, "--fault-every", 1, 1000000, [&options](long n) { options.faultEvery = static_cast<int>(n); },
        "spoil every N-th reply, each of those kinds in turn");
    // This option writes straight into `config.pressure`; kFinite refuses infinities and NaN.
    cli->add_option("--pressure", config.pressure, "applied pressure in kPa (default 25)")
        ->check(kFinite)
        ->option_text("V");
    cli->add_option("--pressure-file", options.pressureFile,
           "take the applied pressure in kPa from PATH while running, whenever the file changes: a number and a "
           "newline, e.g. echo 40 > PATH (read at start when it is there, then at least every 100 ms; over "
           "HART-IP before each request); the new pressure passes the damping as a step would")
        ->option_text("PATH");
    cli->add_option_function<std::string>(
           "--wave",
           [&config](const std::string& text) {
               // The text is split at its first comma, so the amplitude is the part before it and
               // the period is the rest.
               const auto comma = text.find(',');
               double amplitude = 0.0;
               double period = 0.0;
               if (comma == std::string::npos || !CLI::detail::lexical_cast(text.substr(0, comma), amplitude)
                   || !CLI::detail::lexical_cast(text.substr(comma + 1), period) || !std::isfinite(amplitude)
                   || !std::isfinite(period) || period <= 0.0)
                   throw CLI::ValidationError(
                       "--wave", "expected AMPLITUDE,PERIOD with a positive period, got \"" + text + "\"");
               config.waveAmplitude = amplitude;
               config.wavePeriodS = period;
           },
           "add a sine wave of amplitude A kPa and period P seconds")
        ->option_text("A,P");
    cli->add_option("--sensor-offset", config.sensorOffsetKPa, "the sensor reads V kPa high until trimmed (default 0)")
        ->check(kFinite)
        ->option_text("V");
    cli->add_option("--output-error", config.outputErrorMa,
           "the output drives V mA above the current meant until its D/A trims (default 0)")
        ->check(kFinite)
        ->option_text("V");
    // Both checks must pass: the value must be finite and lie between 0 and 10000 ms.
    cli->add_option("--turnaround", options.turnaroundMs, "time from request end to reply start (default 20)")
        ->check(kFinite & CLI::Range(0.0, 10000.0))
        ->option_text("MS");
    cli->add_flag("--trace", options.trace, "print a line per frame in and out, with times");
    cli->add_flag("--answer-at-once", options.answerAtOnce,
        "reply the moment a request is complete, with no turnaround and no line time, as many software "
        "simulators and serial-over-network bridges do");
    // With expected(0, 1), "--hart-ip" may be given alone. Then the vector is empty, or holds one
    // empty string, and the port stays at 5094.
    cli->add_option_function<std::vector<std::string>>(
           "--hart-ip",
           [&options](const std::vector<std::string>& values) {
               long port = 5094;
               if (!values.empty() && !values.back().empty()
                   && (!CLI::detail::lexical_cast(values.back(), port) || port < 0 || port > 65535))
                   throw CLI::ValidationError("--hart-ip", "expected a port number 0..65535");
               // The optional is set even for port 0, which requests any free port. This is how
               // ParseHartSimOptions can tell that HART-IP was asked for.
               options.hartIpPort = static_cast<int>(port);
           },
           "serve HART-IP over UDP and TCP on 127.0.0.1:PORT (default 5094, 0 for any free port) "
           "instead of a pseudo-terminal")
        ->expected(0, 1)
        ->option_text("[PORT]");
    cli->add_flag("--gateway-quirks", options.gatewayQuirks,
        "with --hart-ip: drop short-frame requests other than command 0, and answer an address where no "
        "instrument is with a communication error, as gateways in the field do");
    return cli;
}

} // namespace

// With no --instruments, the line carries the single instrument of `config`.
std::vector<TransmitterConfig> HartSimOptions::Instruments() const
{
    if (instruments.empty())
        return { config };
    return MultidropConfigs(instruments, config);
}

std::string HartSimVersion()
{
    // LOOPWISE_VERSION must expand to a string literal, because it is joined to "hart-sim " at
    // compile time.
    return "hart-sim " LOOPWISE_VERSION;
}

std::string HartSimUsage()
{
    // These options exist only so that Describe has fields to bind; they are thrown away after the
    // help text is made.
    HartSimOptions options;
    return Describe(options)->help();
}

std::optional<HartSimOptions> ParseHartSimOptions(std::span<const std::string> args, std::string& error)
{
    HartSimOptions options;
    const auto cli = Describe(options);
    // CLI11 skips argv[0], so the program name goes first. The pointers refer to the strings in
    // `args`, which must stay alive through the parse.
    std::vector<const char*> argv { "hart-sim" };
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    try {
        cli->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        options.help = true;
    } catch (const CLI::CallForVersion&) {
        options.version = true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    if (options.help || options.version)
        return options;
    // This pair is checked after the parse because it involves two options.
    if (options.gatewayQuirks && !options.hartIpPort) {
        error = "--gateway-quirks concerns the HART-IP server: only with --hart-ip";
        return std::nullopt;
    }
    // With a single instrument, no remaining option conflicts with another.
    if (options.instruments.empty())
        return options;
    // Where several instruments share the line, what concerns one alone cannot be said.
    for (const char* single : { "--address", "--burst", "--hart-ip" })
        if (cli->count(single) > 0) {
            // `count` is above zero only when the option was given on the command line, so a field
            // that was merely left at its default does not trigger this error.
            error = std::string(single) + " concerns one instrument: not with --instruments";
            return std::nullopt;
        }
    return options;
}

} // namespace lw
