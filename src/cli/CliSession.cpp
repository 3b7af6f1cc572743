#include "CliSession.h"

#include "CommandRun.h"
#include "Link.h"

#include <iostream>

namespace lw {

CliSession::CliSession(Target target, const CliPlatform& platform)
    : target_(std::move(target))
    , platform_(platform)
    , link_(std::make_unique<Link>(platform.clock, static_cast<LinkEvents&>(*this), state_))
    , session_(*link_, state_)
{
    session_.SetMasterRole(!target_.secondary);
    // The window's defaults for a first start: the gap time that ends a reception and the
    // attempts per transaction.
    session_.ApplyLinkDefaults();
    if (target_.journal)
        session_.SetTransactionObserver(
            [this](TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
                journal_.Observe(phase, request, reply);
            });
}

CliSession::~CliSession()
{
    session_.DetachPort();
    if (port_)
        port_->Close();
}

bool CliSession::Open(std::string& error)
{
    port_ = platform_.makePort(target_.port);
    // A HART-IP session is opened in the role asked for; its events are link log lines.
    PortOptions options;
    options.primaryMaster = !target_.secondary;
    options.log = [this](const std::string& line) { Log(line); };
    if (target_.ipReplyTimeoutMs)
        options.replyTimeoutMs = [ms = static_cast<double>(*target_.ipReplyTimeoutMs)] { return ms; };
    if (!session_.OpenPort(*port_, target_.port, options)) {
        error = "cannot open " + target_.port + ": " + port_->OpenError();
        return false;
    }
    return true;
}

void CliSession::Log(const std::string& line)
{
    if (target_.verbose)
        std::cerr << line << '\n';
}

std::optional<Identity> CliSession::Probe(int address, LineStart start)
{
    if (!session_.Probe(address, start))
        return std::nullopt;
    // An identity the reply carries only in part is no instrument found.
    if (!session_.ProbeReply().complete)
        return std::nullopt;
    return session_.TakeIdentity(address);
}

void CliSession::Address(const std::array<std::uint8_t, 5>& longAddress)
{
    session_.Address(longAddress);
}

std::optional<Identity> CliSession::Identify()
{
    // As for the probe: a communication error (a gateway's answer for an address where no
    // instrument is) or a reply without the identity is no instrument found.
    if (target_.longAddress)
        return session_.IdentifyAt(*target_.longAddress);
    auto identity = Probe(target_.pollingAddress);
    if (identity)
        Address(identity->longAddress);
    return identity;
}

std::optional<CommandReply> CliSession::Run(
    const CommandLayout& command, std::span<const std::uint8_t> data, LineStart start)
{
    return session_.Run(command, data, start);
}

std::optional<CommandReply> CliSession::Run(const CommandLayout& command)
{
    const auto data = command.BuildRequest({});
    if (!data)
        return std::nullopt;
    return Run(command, *data);
}

std::optional<std::vector<std::uint8_t>> CliSession::RunRaw(
    int command, std::span<const std::uint8_t> data, LineStart start)
{
    return session_.RunRaw(command, data, start);
}

} // namespace lw
