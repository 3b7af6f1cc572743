#pragma once

#include "SerialPort.h"

#include <cstdint>
#include <vector>

namespace lw {

// A port that carries frames inside messages of its own (a HART-IP session) keeps those
// messages whole for the Line Monitor: the link asks for them beside each request it wrote and
// each reception it traced.
class CarrierSource {
public:
    // The whole messages, one after another, that carried the request last written (Sent) or
    // the bytes read since the last call (Received); each message is handed over once.
    enum class Carried { Sent, Received };
    virtual std::vector<std::uint8_t> TakeCarriers(Carried which) = 0;

protected:
    ~CarrierSource() = default;
};

// The carriers of `port`; none for a port that carries frames on a line.
inline std::vector<std::uint8_t> TakeCarriers(SerialPort& port, CarrierSource::Carried which)
{
    auto* source = dynamic_cast<CarrierSource*>(&port);
    return source != nullptr ? source->TakeCarriers(which) : std::vector<std::uint8_t> {};
}

} // namespace lw
