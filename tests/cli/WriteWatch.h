#pragma once

#include "Catalogue.h"
#include "ForwardingPort.h"
#include "SimulatedPort.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lw::test {

// Stands for the program being killed: thrown once the instrument has taken a request.
struct Killed { };

// Passes every request to the instrument; at the n-th write command (counted from 1) it can
// silence the instrument before the request goes, or "kill" the program once the instrument has
// taken it, before the reply is read.
class AtWrite : public ForwardingPort {
public:
    enum class Then { Kill, Silence };
    AtWrite(SimulatedPort& port, int nth, Then then)
        : ForwardingPort(port)
        , port_(port)
        , nth_(nth)
        , then_(then)
    {
    }
    int Write(const std::uint8_t* data, std::size_t count) override
    {
        std::size_t at = 0;
        while (at < count && data[at] == 0xFF)
            ++at;
        const std::size_t commandAt = at + ((data[at] & 0x80) != 0 ? 6 : 2);
        const CommandLayout* c = commandAt < count ? FindCommandLayout(data[commandAt]) : nullptr;
        const bool nth = c != nullptr && c->writes && ++writes_ == nth_;
        if (nth && then_ == Then::Silence)
            port_.InjectFault(FaultKind::Silence);
        const int written = ForwardingPort::Write(data, count);
        if (nth && then_ == Then::Kill)
            throw Killed {};
        return written;
    }

private:
    SimulatedPort& port_;
    int nth_;
    Then then_;
    int writes_ = 0;
};

// The write commands the instrument received, in order.
inline std::vector<int> WritesReceived(const SimulatedPort& port)
{
    std::vector<int> writes;
    for (const int command : port.Commands())
        if (const CommandLayout* c = FindCommandLayout(command); c != nullptr && c->writes)
            writes.push_back(command);
    return writes;
}

} // namespace lw::test
