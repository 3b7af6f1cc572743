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
    // Bytes the instruments have put on the line, and how many requests they answered.
    std::size_t SentBytes() const { return sentBytes_; }
    std::size_t Answers() const { return answers_; }

protected:
    void OnWrite(const Written& written) override;

private:
    std::vector<TransmitterLine> lines_;
    std::size_t sentBytes_ = 0;
    std::size_t answers_ = 0;
};

} // namespace lw
