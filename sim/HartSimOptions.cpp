#include "HartSimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lw {
namespace {

// A whole-text integer in decimal, or hex with 0x.
std::optional<long> ToInteger(const std::string& text, long low, long high)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> ToNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string HartSimUsage()
{
    return "Usage: hart-sim [options]\n"
           "Serves a simulated HART pressure transmitter on a pseudo-terminal at 1200 bit/s.\n"
           "\n"
           "  --address N          polling address 0..63 (default 0)\n"
           "  --revision 5|7       universal command revision (default 7)\n"
           "  --manufacturer N     manufacturer identification 0..255 (default 90)\n"
           "  --device-type N      device type 0..255 (default 124)\n"
           "  --device-id N        device identification 0..16777215 (default 0x001234)\n"
           "  --burst              start in burst mode\n"
           "  --fault KIND[:N]     spoil the next N replies (default all): silence, bad-check,\n"
           "                       late, noise, other-master, other-request, gap-cut\n"
           "  --fault-every N      spoil every N-th reply, each of those kinds in turn\n"
           "  --pressure V         applied pressure in kPa (default 25)\n"
           "  --wave A,P           add a sine wave of amplitude A kPa and period P seconds\n"
           "  --turnaround MS      time from request end to reply start (default 20)\n"
           "  --trace              print a line per frame in and out, with times\n"
           "  --help               show this text\n";
}

std::optional<HartSimOptions> ParseHartSimOptions(std::span<const std::string> args, std::string& error)
{
    HartSimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        auto integer = [&](long low, long high) -> std::optional<long> {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto n = ToInteger(*text, low, high);
            if (!n)
                error = name + ": expected a whole number " + std::to_string(low) + ".." + std::to_string(high)
                    + ", got \"" + *text + "\"";
            return n;
        };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--burst") {
            options.config.burstMode = true;
        } else if (name == "--trace") {
            options.trace = true;
        } else if (name == "--address") {
            const auto n = integer(0, 63);
            if (!n)
                return std::nullopt;
            options.config.pollingAddress = static_cast<int>(*n);
        } else if (name == "--revision") {
            const auto n = integer(5, 7);
            if (!n || (*n != 5 && *n != 7)) {
                error = "--revision: expected 5 or 7";
                return std::nullopt;
            }
            options.config.universalRevision = static_cast<int>(*n);
        } else if (name == "--manufacturer") {
            const auto n = integer(0, 255);
            if (!n)
                return std::nullopt;
            options.config.manufacturerId = static_cast<std::uint8_t>(*n);
        } else if (name == "--device-type") {
            const auto n = integer(0, 255);
            if (!n)
                return std::nullopt;
            options.config.deviceType = static_cast<std::uint8_t>(*n);
        } else if (name == "--device-id") {
            const auto n = integer(0, 0xFFFFFF);
            if (!n)
                return std::nullopt;
            options.config.deviceId = static_cast<std::uint32_t>(*n);
        } else if (name == "--fault") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto colon = text->find(':');
            const auto kind = FaultKindFromName(text->substr(0, colon));
            if (!kind) {
                error = "--fault: unknown kind \"" + text->substr(0, colon) + "\"";
                return std::nullopt;
            }
            options.fault = *kind;
            if (colon != std::string::npos) {
                const auto count = ToInteger(text->substr(colon + 1), 1, 1000000);
                if (!count) {
                    error = "--fault: expected KIND:N with N a positive count";
                    return std::nullopt;
                }
                options.faultCount = static_cast<int>(*count);
            }
        } else if (name == "--fault-every") {
            const auto n = integer(1, 1000000);
            if (!n)
                return std::nullopt;
            options.faultEvery = static_cast<int>(*n);
        } else if (name == "--pressure") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto v = ToNumber(*text);
            if (!v) {
                error = "--pressure: expected a number, got \"" + *text + "\"";
                return std::nullopt;
            }
            options.config.pressure = *v;
        } else if (name == "--wave") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto comma = text->find(',');
            const auto amplitude = comma == std::string::npos ? std::nullopt : ToNumber(text->substr(0, comma));
            const auto period = comma == std::string::npos ? std::nullopt : ToNumber(text->substr(comma + 1));
            if (!amplitude || !period || *period <= 0.0) {
                error = "--wave: expected AMPLITUDE,PERIOD with a positive period, got \"" + *text + "\"";
                return std::nullopt;
            }
            options.config.waveAmplitude = *amplitude;
            options.config.wavePeriodS = *period;
        } else if (name == "--turnaround") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto v = ToNumber(*text);
            if (!v || *v < 0.0 || *v > 10000.0) {
                error = "--turnaround: expected milliseconds 0..10000";
                return std::nullopt;
            }
            options.turnaroundMs = *v;
        } else {
            error = "unknown option \"" + name + "\" (see --help)";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace lw
