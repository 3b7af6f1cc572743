#pragma once

#include "InstrumentWindow.h"

#include <QComboBox>
#include <QLineEdit>

#include <string_view>
#include <vector>

namespace lw::test {

using Bytes = std::vector<std::uint8_t>;

// Hex text ("4073333341a40000") as bytes.
inline Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The device modules on a connected simulated transmitter.
class DeviceWindowTest : public InstrumentWindowTest {
protected:
    // The data of the one request sent since the last Reset(), which must carry `command`.
    Bytes SentData(int command) const
    {
        const auto requests = instrument->Requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.size() != 1u)
            return {};
        EXPECT_EQ(requests[0].command, command);
        EXPECT_TRUE(requests[0].longFrame);
        return requests[0].data;
    }
    bool NothingSent() const { return instrument->Requests().empty(); }
};

} // namespace lw::test
