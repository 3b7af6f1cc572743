#pragma once

#include "TransmitterLine.h"
#include "VirtualPort.h"

#include <span>
#include <vector>

namespace lw {

// Several simulated transmitters on one line, behind the SerialPort interface on a
// VirtualClock: every instrument hears every request, and the one addressed answers.
class MultidropPort : public VirtualPort {
public:
    MultidropPort(VirtualClock& clock, std::span<const TransmitterConfig> configs);

    TransmitterModel& Model(std::size_t i) { return lines_[i].Model(); }
    std::size_t Count() const { return lines_.size(); }

protected:
    void OnWrite(const Written& written) override;

private:
    std::vector<TransmitterLine> lines_;
};

} // namespace lw
