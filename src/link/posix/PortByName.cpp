/*
 * Each Open closes any previous backend and makes a fresh one for the name. It then hands over the
 * stored role, log, trace and any reply timeout before the backend's own Open, so they apply from
 * its first exchange.
 */
#include "PortByName.h"

#include "HartIpPort.h"
#include "HartIpSocketChannel.h"
#include "PosixSerialPort.h"

namespace lw {

bool PortByName::Open(const std::string& name)
{
    Close();
    if (IsHartIpName(name))
        backend_ = std::make_unique<HartIpPort>(std::make_unique<HartIpSocketChannel>(), clock_);
    else
        backend_ = std::make_unique<PosixSerialPort>();
    backend_->SetMasterRole(primary_);
    backend_->SetSessionLog(log_);
    backend_->SetSessionTrace(trace_);
    if (replyTimeoutMs_)
        backend_->SetReplyTimeoutMs(*replyTimeoutMs_);
    return backend_->Open(name);
}

} // namespace lw
