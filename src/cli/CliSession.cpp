#include "CliSession.h"

#include "CommandRun.h"
#include "HartIpPort.h"
#include "HexText.h"
#include "Link.h"
#include "PortFactory.h"

#include <algorithm>
#include <cerrno>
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
    // The journal records every write; --verbose shows each reply beside the link's lines for
    // the requests.
    if (target_.journal || target_.verbose)
        session_.SetTransactionObserver(
            [this](TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
                if (target_.journal)
                    journal_.Observe(phase, request, reply);
                if (target_.verbose && phase == TransactionPhase::Ended) {
                    // As the link writes a request: the frame's bytes in upper-case hex.
                    std::string hex = BytesToHex(reply);
                    std::transform(hex.begin(), hex.end(), hex.begin(),
                        [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
                    Log(reply.empty() ? std::string("reply: none") : "reply: " + hex);
                }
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
    nameNamesNothing_ = false;
    if (target_.port.find("://") != std::string::npos && !IsHartIpName(target_.port)) {
        nameNamesNothing_ = true;
        error = "--port " + target_.port
            + ": no serial port and no HART-IP address (hart-ip://HOST[:PORT] or hart-ip+tcp://HOST[:PORT])";
        return false;
    }
    port_ = platform_.makePort(target_.port);
    // A HART-IP session is opened in the role asked for; its events are link log lines.
    PortOptions options;
    options.primaryMaster = !target_.secondary;
    options.log = [this](const std::string& line) { Log(line); };
    if (target_.ipReplyTimeoutMs)
        options.replyTimeoutMs = [ms = static_cast<double>(*target_.ipReplyTimeoutMs)] { return ms; };
    if (!session_.OpenPort(*port_, target_.port, options)) {
        error = "cannot open " + target_.port + ": " + port_->OpenError();
        nameNamesNothing_ = PortNameNamesNothing(target_.port);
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
    // As many attempts as the link makes for any transaction: one spoiled reply is no missing
    // instrument. An identity the reply carries only in part is none found; it is asked again.
    for (int attempt = 0; attempt < std::max(1, link_->RetryCount()); ++attempt)
        if (session_.Probe(address, attempt == 0 ? start : LineStart::AsIs) && session_.ProbeReply().complete)
            return session_.TakeIdentity(address);
    return std::nullopt;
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
