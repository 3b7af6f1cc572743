/*
 * Presents whichever backend a port name needs as one SerialPort, and keeps settings made while no
 * backend exists. Role, log and trace setters only store their value for the next Open, while
 * SetReplyTimeoutMs also passes it on at once. Line control and I/O forward straight to backend_
 * and so need a backend, made by Open. The queries answer empty values while there is none.
 */
#pragma once

#include "Clock.h"
#include "SerialPort.h"

#include <memory>

namespace lw {

// The port "Open Comm" opens: a HART-IP session for hart-ip:// and hart-ip+tcp:// names, the
// POSIX serial backend for every other name. Settings made before Open reach the backend.
class PortByName final : public SerialPort {
public:
    explicit PortByName(const Clock& clock)
        : clock_(clock)
    {
    }

    bool Open(const std::string& name) override;
    void Close() override
    {
        if (backend_)
            backend_->Close();
    }
    bool IsOpen() const override { return backend_ && backend_->IsOpen(); }
    std::string OpenError() const override { return backend_ ? backend_->OpenError() : std::string(); }
    void SetRts(bool on) override { backend_->SetRts(on); }
    void SetDtr(bool on) override { backend_->SetDtr(on); }
    void PurgeReceive() override { backend_->PurgeReceive(); }
    bool QueryStatus(PortStatus& status) override { return backend_->QueryStatus(status); }
    bool ReadByte(std::uint8_t& byte) override { return backend_->ReadByte(byte); }
    int Write(const std::uint8_t* data, std::size_t count) override { return backend_->Write(data, count); }
    bool WaitReadable(double timeoutMs) override { return backend_->WaitReadable(timeoutMs); }
    // Stored only, so a backend already open keeps its role until the next Open.
    void SetMasterRole(bool primary) override { primary_ = primary; }
    void SetSessionLog(std::function<void(const std::string&)> log) override { log_ = std::move(log); }
    void SetSessionTrace(std::function<void(std::span<const std::uint8_t>)> trace) override
    {
        trace_ = std::move(trace);
    }
    void SetReplyTimeoutMs(double ms) override
    {
        // Kept as well, so the new backend of a later Open gets it too.
        replyTimeoutMs_ = ms;
        if (backend_)
            backend_->SetReplyTimeoutMs(ms);
    }
    std::optional<double> ReplyTimeoutMs() const override
    {
        return backend_ ? backend_->ReplyTimeoutMs() : std::nullopt;
    }
    std::vector<std::uint8_t> TakeCarriers(Carried which) override
    {
        return backend_ ? backend_->TakeCarriers(which) : std::vector<std::uint8_t>();
    }

private:
    // Held by reference: the Clock must outlive this port.
    const Clock& clock_;
    // Empty until the first Open; Close keeps it, so IsOpen and OpenError still ask the last
    // backend.
    std::unique_ptr<SerialPort> backend_;
    bool primary_ = true;
    std::optional<double> replyTimeoutMs_;
    std::function<void(const std::string&)> log_;
    std::function<void(std::span<const std::uint8_t>)> trace_;
};

} // namespace lw
