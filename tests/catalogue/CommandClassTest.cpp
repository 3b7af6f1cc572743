// Whom a command is for, and which instrument the maker's own commands may go to.
#include "CommandClass.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

using C = CommandClass;

// Every case sits on one side of a boundary between the expected classes. 0–31 are universal.
// 32–126 are common practice except 38 and 48, which are universal. 127 is reserved, 128–253 are
// device specific, and 254–255 are reserved.
TEST(CommandClass, ByHartNumberingAtEveryBoundary)
{
    const std::pair<int, C> cases[] = {
        { 0, C::Universal },
        { 22, C::Universal },
        { 31, C::Universal },
        { 32, C::CommonPractice },
        { 37, C::CommonPractice },
        { 38, C::Universal },
        { 39, C::CommonPractice },
        { 47, C::CommonPractice },
        { 48, C::Universal },
        { 49, C::CommonPractice },
        { 109, C::CommonPractice },
        { 126, C::CommonPractice },
        { 127, C::Reserved },
        { 128, C::DeviceSpecific },
        { 222, C::DeviceSpecific },
        { 253, C::DeviceSpecific },
        { 254, C::Reserved },
        { 255, C::Reserved },
    };
    // Streaming the number makes each failure name the command that produced it.
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(CommandClassOf(number), expected) << number;
}

// A parameter that is read and written by different commands takes the narrower of the two
// classes. Damping is read by universal command 15 and written by common-practice command 34, so
// it is common practice.
TEST(CommandClass, ParametersTakeTheNarrowerClassOfTheirCommands)
{
    const std::pair<const char*, C> cases[] = {
        { "tag", C::Universal }, // 13 and 18
        { "damping", C::CommonPractice }, // read by 15, written by 34
        { "alarm-direction", C::DeviceSpecific }, // read by 15, written by 135
        { "cutoff", C::DeviceSpecific }, // 218 and 219
        { "version", C::DeviceSpecific }, // 172, read only
    };
    for (const auto& [name, expected] : cases) {
        // ASSERT_NE returns from the whole test before the next statement dereferences a null
        // result, so one missing name ends the test.
        ASSERT_NE(FindParameter(name), nullptr) << name;
        EXPECT_EQ(FindParameter(name)->Class(), expected) << name;
    }
}

// Revision 5 takes the maker from "manufacturer". Revision 7 takes it from "manufacturer-code"
// alone, even when "manufacturer" holds the maker's 90 (0x5A). A revision 7 identity without
// "manufacturer-code", or one with no revision, gives no origin at all.
TEST(CommandClass, OriginFromTheIdentityByRevision)
{
    struct Case {
        const char* what;
        Fields identity;
        std::optional<std::uint16_t> manufacturer; // none: the reply does not tell
        bool makers; // made by the transmitter maker
    };
    const Case cases[] = {
        { "HART 5, the maker", { { "universal-revision", 5u }, { "manufacturer", 90u } }, 0x005A, true },
        { "HART 5, another maker", { { "universal-revision", 5u }, { "manufacturer", 0x26u } }, 0x0026, false },
        // From revision 7 the first byte is the expanded device type's; the maker is named apart.
        { "HART 7, the maker under another device type",
            { { "universal-revision", 7u }, { "manufacturer", 0xE1u }, { "manufacturer-code", 0x005Au } }, 0x005A,
            true },
        { "HART 7, another maker whose type starts with 5A",
            { { "universal-revision", 7u }, { "manufacturer", 0x5Au }, { "manufacturer-code", 0x00F9u } }, 0x00F9,
            false },
        { "HART 7 without its identification", { { "universal-revision", 7u }, { "manufacturer", 90u } }, std::nullopt,
            false },
        { "no revision", { { "manufacturer", 90u } }, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto origin = OriginOf(c.identity);
        // Presence is compared first, so the expected code is only dereferenced for cases that
        // expect an origin.
        ASSERT_EQ(origin.has_value(), c.manufacturer.has_value());
        if (origin) {
            EXPECT_EQ(origin->manufacturer, *c.manufacturer);
            // Only origins carrying 0x005A, the maker's code, are expected to count as made by the
            // transmitter maker.
            EXPECT_EQ(origin->MadeByTransmitterMaker(), c.makers);
        }
    }
}

// Only device-specific numbers (128–253) sent to an instrument of another or unknown maker are
// refused. Universal, common-practice and reserved numbers pass for every origin, and the maker's
// own instrument takes every device-specific number tried.
TEST(CommandClass, OnlyDeviceSpecificCommandsAreRefusedAndOnlyToOthers)
{
    const std::optional<InstrumentOrigin> maker = InstrumentOrigin { 0x005A, true };
    // Only the code is given here, so the second member keeps its default, which RefusalFor treats
    // as another maker's instrument.
    const std::optional<InstrumentOrigin> other = InstrumentOrigin { 0x00F9 };
    // An empty optional stands for an instrument whose reply has not said who made it.
    const std::optional<InstrumentOrigin> unknown;
    for (const int command : { 0, 31, 48, 109, 127, 254 }) {
        EXPECT_EQ(RefusalFor(command, other), std::nullopt) << command;
        EXPECT_EQ(RefusalFor(command, unknown), std::nullopt) << command;
    }
    for (const int command : { 128, 213, 253 })
        EXPECT_EQ(RefusalFor(command, maker), std::nullopt) << command;
    // The refusal names the command in decimal and the maker code as four hex digits. An unknown
    // origin gets its own wording rather than a code.
    EXPECT_EQ(RefusalFor(222, other),
        "Command 222 is specific to Ostravelle instruments; this instrument is made by manufacturer 0x00F9");
    EXPECT_EQ(RefusalFor(128, InstrumentOrigin { 0x0026 }),
        "Command 128 is specific to Ostravelle instruments; this instrument is made by manufacturer 0x0026");
    EXPECT_EQ(RefusalFor(253, unknown),
        "Command 253 is specific to Ostravelle instruments; this instrument has not told who made it");
}

} // namespace
} // namespace lw
