#pragma once

#include "LinkSettingLimits.h"

#include <array>
#include <cstdint>

namespace lw {

// What the tool knows of its connection to the instrument; one record for the run.
struct ConnectionState {
    bool Connected = false;
    bool PrimaryMaster = false;
    // A HART-IP session's wait for an answer, in ms (a line's timing is its own).
    std::int32_t IpReplyTimeoutMs = kDefaultIpReplyTimeoutMs;
    std::int32_t PollingAddress = -1;
    // Manufacturer identification (top two bits clear), device type, device identification.
    std::array<std::uint8_t, 5> LongAddress {};
    std::int32_t WindowWidth = 864;
    // Command 0 named the maker of the tool's own instruments (InstrumentIdentity); until an
    // instrument is found the tool assumes so.
    bool MakersInstrument = true;
};

} // namespace lw
