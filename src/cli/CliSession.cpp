#include "CliSession.h"

#include "CommandRun.h"
#include "DeviceStatus.h"
#include "LinkSettingLimits.h"

#include <iostream>

namespace lw {

CliSession::CliSession(Target target, const CliPlatform& platform)
    : target_(std::move(target))
    , platform_(platform)
    , link_(platform.clock, *this, state_)
{
    state_.PrimaryMaster = !target_.secondary;
    link_.SetMasterTimers();
    // The window's defaults for a first start: the gap time that ends a reception and the
    // attempts per transaction.
    link_.SetGapTime(kDefaultGapTimeMs);
    link_.SetRetryCount(kDefaultRetryCount);
    if (target_.journal)
        link_.Engine().SetObserver(
            [this](TransactionPhase phase, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
                journal_.Observe(phase, request, reply);
            });
}

CliSession::~CliSession()
{
    link_.AttachPort(nullptr);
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
    if (!port_->Open(target_.port, options)) {
        error = "cannot open " + target_.port + ": " + port_->OpenError();
        return false;
    }
    link_.AttachPort(port_.get());
    return true;
}

void CliSession::Log(const std::string& line)
{
    if (target_.verbose)
        std::cerr << line << '\n';
}

std::optional<Identity> CliSession::Probe(int address, LineStart start)
{
    state_.Connected = false;
    link_.SetShortFrames();
    link_.SetPreambles(kProbePreambles);
    link_.BuildRequest(0, 0, {});
    if (!ProbeAddress(link_, address, state_.PrimaryMaster, start))
        return std::nullopt;
    const auto reply = ReadReply(*FindCommandLayout(0), ReplyPayload(link_.Reply()));
    if (!reply || !reply->complete)
        return std::nullopt;
    Identity identity { address, {}, *reply };
    link_.TakeLongAddress();
    identity.longAddress = state_.LongAddress;
    return identity;
}

void CliSession::Address(const std::array<std::uint8_t, 5>& longAddress)
{
    state_.LongAddress = longAddress;
    state_.LongAddress[0] &= 0x3F;
    link_.SetPreambles(kRequestPreambles);
    link_.SetLongFrames();
    state_.Connected = true;
}

std::optional<Identity> CliSession::Identify()
{
    if (target_.longAddress) {
        Address(*target_.longAddress);
        const auto reply = Run(*FindCommandLayout(0));
        // As for the probe: a communication error (a gateway's answer for an address where no
        // instrument is) or a reply without the identity is no instrument found.
        if (!reply || !CarriesDeviceStatus(reply->responseCode) || !reply->complete)
            return std::nullopt;
        return Identity { -1, state_.LongAddress, *reply };
    }
    auto identity = Probe(target_.pollingAddress);
    if (identity)
        Address(identity->longAddress);
    return identity;
}

std::optional<CommandReply> CliSession::Run(
    const CommandLayout& command, std::span<const std::uint8_t> data, LineStart start)
{
    return RunCommand(link_, command, data, start, 1);
}

std::optional<CommandReply> CliSession::Run(const CommandLayout& command)
{
    const auto data = command.BuildRequest({});
    if (!data)
        return std::nullopt;
    return Run(command, *data);
}

std::optional<std::vector<std::uint8_t>> CliSession::RunRaw(int command, std::span<const std::uint8_t> data)
{
    return RunRawCommand(link_, command, data, LineStart::Prepare, 1);
}

} // namespace lw
