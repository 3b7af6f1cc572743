/*
 * Checks how a device status byte becomes text and how it reaches the event sink. DeviceStatusText
 * names each set bit from kDeviceStatusFlags, joined by a separator. The flag table must cover all
 * eight bits exactly once. A Link run against a scripted port reports to the recorded events the
 * status of each reply that carries one.
 */
#include "DeviceStatus.h"
#include "Link.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lw {
namespace {

// Names follow bit order, highest first: 0x81 gives bit 7's name before bit 0's. A zero byte
// yields "Device OK", not an empty string.
TEST(DeviceStatusText, NamesTheSetFlagsMostSignificantFirst)
{
    const struct {
        std::uint8_t status;
        const char* text;
    } cases[] = {
        { 0x00, "Device OK" },
        { 0x08, "Loop current fixed" },
        { 0x81, "Device malfunction, Primary variable out of limits" },
        { 0x10, "More status available" },
        { 0x64, "Configuration changed, Cold start, Loop current saturated" },
        { 0x02, "Non-primary variable out of limits" },
        { 0xFF,
            "Device malfunction, Configuration changed, Cold start, More status available, Loop current fixed, "
            "Loop current saturated, Non-primary variable out of limits, Primary variable out of limits" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceStatusText(c.status), c.text) << int(c.status);
    // The second argument replaces the default ", " separator; 0x48 sets bits 6 and 3, so two
    // names are joined by "; ".
    EXPECT_EQ(DeviceStatusText(0x48, "; "), "Configuration changed; Loop current fixed");
}

TEST(DeviceStatusText, EveryBitHasOneName)
{
    std::uint8_t all = 0;
    for (const DeviceStatusFlag& flag : kDeviceStatusFlags) {
        // mask & (mask - 1) clears the lowest set bit, so it is zero for a single-bit mask: 0x08 &
        // 0x07 = 0, while 0x0C & 0x0B = 0x08 would fail.
        EXPECT_EQ(flag.mask & (flag.mask - 1), 0) << flag.name;
        // No two flags may share a bit; with the final check against 0xFF, the masks split the
        // byte exactly.
        EXPECT_EQ(all & flag.mask, 0) << flag.name;
        all = static_cast<std::uint8_t>(all | flag.mask);
    }
    EXPECT_EQ(all, 0xFF);
}

// Each transaction that ends with a reply tells the window the reply's device status; a
// reply reporting a communication error (response code bit 7) and a lost reply tell nothing.
TEST(DeviceStatusEvents, FollowTheRepliesOfTransactions)
{
    VirtualClock clock { 500.0 };
    test::RecordingEvents events;
    ConnectionState state;
    state.Connected = true;
    state.PrimaryMaster = true;
    Link link { clock, events, state };
    test::ScriptedDevicePort port { clock };
    port.Open("virtual");
    link.AttachPort(&port);
    link.SetMasterTimers();
    link.SetGapTime(18);
    link.SetRetryCount(1);

    const auto reply = [](std::uint8_t code, std::uint8_t status) {
        return test::OnWire({ 0x06, 0x80, 0x01, 0x02, code, status });
    };
    // The third reply's code 0x88 has bit 7 set, so its status 0x40 must not be reported; the
    // fourth's code 0x10 lacks bit 7, so its 0x20 is.
    port.replies = { reply(0x00, 0x08), reply(0x00, 0x81), reply(0x88, 0x40), reply(0x10, 0x20) };
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(link.BuildRequest(1, 0, ""), 0);
        link.PrepareLine();
        ASSERT_EQ(link.RunTransaction(1), 0) << i;
    }
    EXPECT_EQ(events.statuses, (std::vector<std::uint8_t> { 0x08, 0x81, 0x20 }));

    // No reply is queued for this fifth transaction, so it returns -1 and the status list stays at
    // the three earlier entries.
    events.answers = { false };
    ASSERT_EQ(link.BuildRequest(1, 0, ""), 0);
    link.PrepareLine();
    EXPECT_EQ(link.RunTransaction(1), -1);
    EXPECT_EQ(events.statuses.size(), 3u);
}

} // namespace
} // namespace lw
