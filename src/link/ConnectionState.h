#pragma once

#include <array>
#include <cstdint>

namespace lw {

// What the tool knows of its connection to the instrument; one record for the run.
struct ConnectionState {
    bool Connected = false;
    bool PrimaryMaster = false;
    std::int32_t PollingAddress = -1;
    // Manufacturer identification (top two bits clear), device type, device identification.
    std::array<std::uint8_t, 5> LongAddress {};
    std::int32_t WindowWidth = 864;
};

} // namespace lw
