#pragma once

#include "SerialPort.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lw::test {

// Hands every call to another port. Test doubles derive from it and override only the calls
// they watch or spoil; the window tests use it so that the instrument and the frames it
// received outlive the window's opening and closing of its port.
class ForwardingPort : public SerialPort {
public:
    explicit ForwardingPort(SerialPort& target)
        : target_(target)
    {
    }
    using SerialPort::Open;
    bool Open(const std::string& name, const PortOptions& options) override { return target_.Open(name, options); }
    void Close() override { target_.Close(); }
    bool IsOpen() const override { return target_.IsOpen(); }
    std::string OpenError() const override { return target_.OpenError(); }
    bool Failed() const override { return target_.Failed(); }
    void SetRts(bool on) override { target_.SetRts(on); }
    void SetDtr(bool on) override { target_.SetDtr(on); }
    void PurgeReceive() override { target_.PurgeReceive(); }
    bool QueryStatus(PortStatus& status) override { return target_.QueryStatus(status); }
    bool ReadByte(std::uint8_t& byte) override { return target_.ReadByte(byte); }
    int Write(const std::uint8_t* data, std::size_t count) override { return target_.Write(data, count); }
    bool WaitReadable(double timeoutMs) override { return target_.WaitReadable(timeoutMs); }
    PortTiming Timing() const override { return target_.Timing(); }

private:
    SerialPort& target_;
};

} // namespace lw::test
