/*
 * Runs each catalogue command against the simulated transmitter and checks that its reply decodes
 * to the expected fields. For each step the catalogue layout builds the request, and the model
 * executes it at a clock that rises by 100 ms per step. The model's code and data, wrapped with a
 * zero status byte, are read back by the same layout and printed by DescribeFields. All steps
 * share one model, so later reads see earlier writes and the order of steps matters. After the
 * steps, every command in the catalogue must have run at least once.
 */
#include "Catalogue.h"
#include "TransmitterModel.h"

#include <gtest/gtest.h>

#include <set>

// Every catalogue command through the simulated transmitter, whose decoding is its own: a
// layout wrong on one side shows as a refusal, a short reply or a value that does not come back.
namespace lw {
namespace {

// One command sent to the model: the values for its request layout and the DescribeFields text
// expected from its reply.
struct Step {
    int command;
    Fields request;
    const char* reply; // the reply's fields as read back
};

TEST(SimulatorRoundTrip, EveryCommandThereAndBack)
{
    // Some echoes differ from their requests: 17 and 18 come back upper-cased, and 227 adds
    // selector=6. The last read of 15 shows a range and unit other than those 35 wrote, because
    // later steps change them. Moving or removing a step therefore changes the texts after it.
    const Step steps[] = {
        // What the instrument holds at power-up.
        { 0, {},
            "expansion=254 manufacturer=90 device-type=124 request-preambles=5 universal-revision=7 "
            "device-revision=1 software-revision=3 hardware-revision=8 flags=0 device-id=4660 response-preambles=5 "
            "device-variables=2 config-change-counter=0 extended-status=0 manufacturer-code=90 distributor-code=90 "
            "device-profile=1" },
        { 1, {}, "unit=kPa pv=25" },
        { 2, {}, "current=8 percent=25" },
        // The generic reads: pressure and sensor temperature are the device variables 0 and 1,
        // PV and SV; a code naming no variable comes back not used.
        { 3, {}, "current=8 pv-unit=kPa pv=25 sv-unit=degC sv=25" },
        { 9, { { "slot-0", 0u }, { "slot-1", 1u }, { "slot-2", 246u }, { "slot-3", 9u } },
            "extended-status=0 slot-0-code=0 slot-0-classification=65 slot-0-unit=kPa slot-0-value=25 "
            "slot-0-status=192 "
            "slot-1-code=1 slot-1-classification=64 slot-1-unit=degC slot-1-value=25 slot-1-status=192 "
            "slot-2-code=246 slot-2-classification=65 slot-2-unit=kPa slot-2-value=25 slot-2-status=192 "
            "slot-3-code=9 slot-3-classification=0 slot-3-unit=not used slot-3-value=nan slot-3-status=48" },
        { 33, { { "slot-0", 0u }, { "slot-1", 1u }, { "slot-2", 247u }, { "slot-3", 248u } },
            "slot-0-code=0 slot-0-unit=kPa slot-0-value=25 slot-1-code=1 slot-1-unit=degC slot-1-value=25 "
            "slot-2-code=247 slot-2-unit=degC slot-2-value=25 slot-3-code=248 slot-3-unit=not used slot-3-value=nan" },
        { 50, {}, "pv-variable=0 sv-variable=1 tv-variable=250 qv-variable=250" },
        { 54, { { "variable", 0u } },
            "variable=0 transducer-serial=4660 unit=kPa upper-limit=1000 lower-limit=-100 damping=0.5 min-span=10 "
            "classification=65 family=5 properties=0" },
        { 7, {}, "address=0 loop-current-mode=1" },
        { 12, {}, "message=SIMULATED TRANSMITTER" },
        { 13, {}, "tag=PT-101 descriptor=PRESSURE XMTR date=2024-01-15" },
        { 14, {}, "sensor-serial=4660 unit=kPa sensor-upper=1000 sensor-lower=-100 min-span=10" },
        { 15, {},
            "alarm-direction=0 transfer-function=0 unit=kPa upper=100 lower=0 damping=0.5 write-protect=0 "
            "distributor=90 analog-flags=0" },
        { 16, {}, "assembly=70000" },
        { 105, {}, "burst-mode=0 burst-command=1" },
        // The maker's six bytes, then the standard ones as far as the simulator sends them.
        { 48, {},
            "device-specific-0=0 device-specific-1=0 device-specific-2=0 device-specific-3=0 device-specific-4=0 "
            "device-specific-5=0 extended-status=0 operating-mode=0 standardized-status-0=0" },
        { 20, {}, "long-tag=SIMULATED PRESSURE TRANSMITTER" },
        { 128, {}, "unit=kPa upper-trim=1000 lower-trim=0" },
        { 165, {}, "display=0" },
        { 172, {}, "version=R12.50" },
        { 213, {}, "set=1 dp=3.44436e+06 t2=7.7184e+06 t1=7.73376e+06 ts=6.4e+06 ap=6.4848e+06" },
        { 214, {}, "out-unit=m3/h out=25 out-lower=0 out-upper=100" },
        { 218, {}, "cutoff=0" },
        { 221, {}, "alarm-direction=0 alarm-low=3.6 alarm-high=21" },
        { 223, {}, "saturation-low=3.8 saturation-high=20.5 unit=kPa low-alert=-100 high-alert=1000" },
        // Writes, each echoed.
        { 6, { { "address", 0u } }, "address=0 loop-current-mode=1" },
        { 17, { { "message", "hello" } }, "message=HELLO" },
        { 18, { { "tag", "PT-7" }, { "descriptor", "Desc" }, { "date", DateBytes { 123, 10, 30 } } },
            "tag=PT-7 descriptor=DESC date=2023-10-30" },
        { 19, { { "assembly", 123u } }, "assembly=123" },
        { 22, { { "long-tag", "Line 4 pump" } }, "long-tag=Line 4 pump" },
        { 34, { { "damping", 2.0f } }, "damping=2" },
        { 35, { { "unit", 12u }, { "upper", 200.0f }, { "lower", 10.0f } }, "unit=kPa upper=200 lower=10" },
        { 36, {}, "" },
        { 37, {}, "" },
        { 40, { { "current", 12.0f } }, "current=12" },
        { 45, { { "current", 4.01f } }, "current=4.01" },
        { 46, { { "current", 20.0f } }, "current=20" },
        { 40, { { "current", 0.0f } }, "current=0" },
        { 43, {}, "" },
        { 130, { { "unit", 12u }, { "pressure", 5.0f } }, "unit=kPa pressure=5" },
        { 131, { { "unit", 12u }, { "pressure", 0.0f } }, "unit=kPa pressure=0" },
        { 47, { { "transfer-function", 1u } }, "transfer-function=1" },
        { 108, { { "burst-command", 2u } }, "burst-command=2" },
        { 109, { { "burst-mode", 0u } }, "burst-mode=0" },
        // Burst messages by number: message 2 configured apart, read back whole.
        { 103, { { "burst-message", 2u }, { "update-period", 32000u }, { "max-update-period", 640000u } },
            "burst-message=2 update-period=32000 max-update-period=640000" },
        { 104,
            { { "burst-message", 2u }, { "trigger-mode", 1u }, { "trigger-class", 65u }, { "trigger-unit", 12u },
                { "trigger-level", 1.5f } },
            "burst-message=2 trigger-mode=1 trigger-class=65 trigger-unit=12 trigger-level=1.5" },
        { 107,
            { { "slot-0", 0u }, { "slot-1", 1u }, { "slot-2", 250u }, { "slot-3", 250u }, { "slot-4", 250u },
                { "slot-5", 250u }, { "slot-6", 250u }, { "slot-7", 250u }, { "burst-message", 2u } },
            "slot-0=0 slot-1=1 slot-2=250 slot-3=250 slot-4=250 slot-5=250 slot-6=250 slot-7=250 burst-message=2" },
        { 108, { { "burst-command", 3u }, { "burst-message", 2u } }, "burst-command=3 burst-message=2" },
        { 109, { { "burst-mode", 1u }, { "burst-message", 2u } }, "burst-mode=1 burst-message=2" },
        { 105, { { "burst-message", 2u } },
            "burst-mode=1 burst-command=3 slot-0=0 slot-1=1 slot-2=250 slot-3=250 slot-4=250 slot-5=250 slot-6=250 "
            "slot-7=250 burst-message=2 burst-messages=3 update-period=32000 max-update-period=640000 trigger-mode=1 "
            "trigger-class=65 trigger-unit=12 trigger-level=1.5" },
        // Message 0 kept what the requests without a number gave it.
        { 105, {}, "burst-mode=0 burst-command=2" },
        { 109, { { "burst-mode", 0u }, { "burst-message", 2u } }, "burst-mode=0 burst-message=2" },
        { 134, { { "display", 1u } }, "display=1" },
        { 135, { { "alarm-direction", 1u } }, "alarm-direction=1" },
        { 192, { { "write-protect", 0u } }, "write-protect=0" },
        { 193, { { "device-type", 0x7Cu }, { "device-id", 0x1234u } }, "device-type=124 device-id=4660" },
        { 215, { { "out-unit", 19u }, { "out-lower", -1.0f }, { "out-upper", 1.0f } },
            "out-unit=m3/h out-lower=-1 out-upper=1" },
        { 219, { { "cutoff", 1.5f } }, "cutoff=1.5" },
        { 222, { { "low", 3.7f }, { "high", 21.5f } }, "low=3.7 high=21.5" },
        { 224, { { "low", 3.9f }, { "high", 20.8f } }, "low=3.9 high=20.8" },
        { 227, { { "manufacturer-code", 0x5Au } }, "selector=6 manufacturer-code=90" },
        { 44, { { "unit", 7u } }, "unit=bar" },
        // What the writes left.
        { 12, {}, "message=HELLO" },
        { 13, {}, "tag=PT-7 descriptor=DESC date=2023-10-30" },
        { 15, {},
            "alarm-direction=1 transfer-function=1 unit=bar upper=0.4 lower=0.25 damping=2 write-protect=0 "
            "distributor=90 analog-flags=0" },
        { 16, {}, "assembly=123" },
        { 20, {}, "long-tag=Line 4 pump" },
        { 165, {}, "display=1" },
        { 218, {}, "cutoff=1.5" },
        { 221, {}, "alarm-direction=1 alarm-low=3.7 alarm-high=21.5" },
    };

    // One model serves every step, so each step starts from the state the steps before it left.
    TransmitterModel model;
    // Gathers every command number run, to be checked against the catalogue after the loop.
    std::set<int> covered;
    // The clock is raised before each call, so the first step runs at 100 ms and the n-th at n ×
    // 100.
    double nowMs = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const CommandLayout* layout = FindCommandLayout(step.command);
        ASSERT_NE(layout, nullptr);
        std::string error;
        // The error text from BuildRequest is printed when a step's values do not fit its layout.
        const auto request = layout->BuildRequest(step.request, &error);
        ASSERT_TRUE(request.has_value()) << error;

        // The result's code becomes the response code and a zero stands for the status byte, the
        // payload shape ReadReply expects.
        const auto result = model.Execute(layout->number, *request, nowMs += 100);
        std::vector<std::uint8_t> payload { result.code, 0 };
        payload.insert(payload.end(), result.data.begin(), result.data.end());
        const auto reply = ReadReply(*layout, payload);
        ASSERT_TRUE(reply.has_value());
        // Words turns a non-zero code into its text for the failure message.
        EXPECT_EQ(reply->responseCode, 0) << layout->Words(reply->responseCode);
        // A reply flagged as incomplete fails the step even when its fields print as expected.
        EXPECT_TRUE(reply->complete);
        // DescribeFields prints name=value pairs in layout order, separated by spaces. Floats
        // print in short form, such as 25 or 1.5, and unit codes print by name, so 12 prints as
        // kPa, 7 as bar and 19 as m3/h.
        EXPECT_EQ(DescribeFields(layout->reply, reply->fields), step.reply);
        covered.insert(step.command);
    }
    // A catalogue command left out of the steps fails here, so each new layout needs a step above.
    for (const CommandLayout& c : Commands())
        EXPECT_TRUE(covered.contains(c.number)) << "not round-tripped: " << int { c.number };
}

} // namespace
} // namespace lw
