/*
 * Checks the `--ip-timeout` option by running the program once per case. Each run is against a
 * one-instrument line behind a port that records the reply time-out handed to it at Open. Values
 * from 1000 to 60000 whole milliseconds reach the port as a double. Any other value ends with exit
 * code 2 and a message before the port factory is ever called.
 */
#include "CliRunner.h"
#include "CliSession.h"
#include "ForwardingPort.h"
#include "MultidropPort.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace lw::test {
namespace {

// Sees the reply time-out the program gives the port with its options at Open.
class TimeoutWatchingPort final : public ForwardingPort {
public:
    // Keeps a reference to the caller's optional, which must outlive the port.
    TimeoutWatchingPort(SerialPort& target, std::optional<double>& timeout)
        : ForwardingPort(target)
        , timeout_(timeout)
    {
    }
    using ForwardingPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override
    {
        // Recorded only when the options carry a time-out, so the not-given case leaves the
        // optional empty.
        if (options.replyTimeoutMs)
            timeout_ = options.replyTimeoutMs();
        return ForwardingPort::Open(name, options);
    }

private:
    std::optional<double>& timeout_;
};

TEST(IpTimeoutOption, TakesTheWindowsRangeAndReachesThePortAsItOpens)
{
    struct Case {
        const char* value; // nullptr: the option not given
        int exitCode;
        std::optional<double> timeout; // what the port was given
        const char* err; // the whole standard error, or nullptr for any
    };
    // 1000 and 60000 are the accepted bounds, and 999 and 60001 fall just outside them. "2s" and
    // "" fail as not whole milliseconds.
    const Case cases[] = {
        { nullptr, 0, std::nullopt, "" },
        { "1000", 0, 1000.0, "" },
        { "60000", 0, 60000.0, "" },
        { "0", 2, std::nullopt,
            "loopwise-cli: --ip-timeout: IP reply time-out 0 is out of range (1000 to 60000). (--help shows the "
            "usage)\n" },
        { "999", 2, std::nullopt, nullptr },
        { "60001", 2, std::nullopt, nullptr },
        { "2s", 2, std::nullopt,
            "loopwise-cli: --ip-timeout: IP reply time-out takes whole milliseconds, not \"2s\" (--help shows the "
            "usage)\n" },
        { "", 2, std::nullopt, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not given)");
        // Clock, line, recorded time-out and port count are fresh for each case, so nothing leaks
        // between cases.
        VirtualClock clock;
        const TransmitterConfig configs[] = { {} };
        MultidropPort line(clock, configs);
        std::optional<double> timeout;
        int portsMade = 0;
        const CliPlatform platform { clock, [&](const std::string&) {
                                        ++portsMade;
                                        return std::make_unique<TimeoutWatchingPort>(line, timeout);
                                    } };
        std::vector<std::string> args { "loopwise-cli", "--port", "line" };
        // Placed before the command word, as a global option.
        if (c.value != nullptr)
            args.insert(args.end(), { "--ip-timeout", c.value });
        args.emplace_back("identify");
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(args, out, err, platform), c.exitCode) << err.str();
        // Refused cases expect an empty optional, because Open never ran.
        EXPECT_EQ(timeout, c.timeout);
        if (c.exitCode == 2) {
            // Refused before any port is made: nothing was sent.
            EXPECT_EQ(portsMade, 0);
            // The prefix shared by every refusal, including the cases whose whole message goes
            // unchecked.
            EXPECT_EQ(err.str().rfind("loopwise-cli: --ip-timeout: IP reply time-out ", 0), 0u) << err.str();
        }
        if (c.err != nullptr) {
            EXPECT_EQ(err.str(), c.err);
        }
    }
}

} // namespace
} // namespace lw::test
