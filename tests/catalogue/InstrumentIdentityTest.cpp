/*
 * Checks how a command 0 reply is read into an instrument identity, and how that identity sets the
 * order of date bytes. Each reply goes through ReadReply with the catalogue's command 0 layout and
 * then DecodeIdentity. The identity yields the maker flag, the manufacturer and device type texts,
 * the revisions and a date order: year-month-day for the maker's instruments and day-month-year
 * for all others. The date tests build a command 18 request in either order and read it back as a
 * command 13 reply. They then run both commands against the foreign simulator, whose stored date
 * survives only in the instrument's own order.
 */
#include "InstrumentIdentity.h"
#include "Catalogue.h"
#include "ForeignInstrument.h"
#include "LinkTestSupport.h"
#include "TransmitterModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lw {
namespace {

using test::Bytes;

// Command 0 replies of both revisions, of the maker's instruments and of others.
TEST(InstrumentIdentity, ReadByTheInstrumentsRevision)
{
    struct Case {
        const char* what;
        const char* payload; // response code, status, data
        bool makers;
        const char* manufacturer;
        const char* deviceType;
        unsigned hardwareRevision;
        std::optional<unsigned> signalling;
    };
    // For revision 7 the device type text joins the two type bytes, as 0x5A7C, while revision 5
    // shows one byte, as 0xFD. For revision 7 the hardware byte splits into revision and
    // signalling: 0x08 gives 1 and 0, and 0x19 gives 3 and 1. Revision 5 takes the whole byte, 8
    // or 0x19. The maker comes from the identification code, so 0x0123 wins over a leading 5A.
    const Case cases[] = {
        { "maker, HART 5", "00 00 FE 5A 7C 05 05 01 03 08 00 00 12 34", true, "Ostravelle", "Alder1", 8, std::nullopt },
        { "maker, HART 7", "00 00 FE 5A 7B 05 07 01 03 08 00 00 12 34 05 02 00 00 00 00 5A 00 5A 01", true,
            "Ostravelle", "Birch2", 1, 0 },
        // An identification that names another maker decides, even under one of the maker's
        // expanded device types.
        { "another identification under the maker's type",
            "00 00 FE 5A 7C 05 07 01 03 08 00 00 12 34 05 02 00 00 00 01 23 00 5A 01", false, "manufacturer 0x0123",
            "device type 0x5A7C", 1, 0 },
        { "maker, HART 7, an unknown type of the maker",
            "00 00 FE 5A 10 05 07 01 03 08 00 00 12 34 05 02 00 00 00 00 5A 00 5A 01", true, "Ostravelle",
            "unknown device type", 1, 0 },
        { "other maker, HART 5", "00 00 FE F9 FD 05 05 01 03 19 00 00 12 34", false, "manufacturer 0xF9",
            "device type 0xFD", 0x19, std::nullopt },
        { "other maker, HART 7", "00 00 FE F9 FD 05 07 01 03 19 00 00 12 34 05 04 00 03 00 00 F9 00 26 01", false,
            "manufacturer 0x00F9", "device type 0xF9FD", 3, 1 },
        // An expanded device type beginning 5A is not the maker's when the identification says otherwise.
        { "other maker, HART 7, type 5A10", "00 00 FE 5A 10 05 07 01 03 08 00 00 12 34 05 02 00 00 00 12 34 12 34 01",
            false, "manufacturer 0x1234", "device type 0x5A10", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ReadReply takes the payload from the response code on, so each case starts with a zero
        // code and a zero status.
        const auto reply = ReadReply(*FindCommandLayout(0), Bytes(c.payload));
        ASSERT_TRUE(reply);
        const InstrumentIdentity id = DecodeIdentity(reply->fields);
        EXPECT_EQ(id.makers, c.makers);
        EXPECT_EQ(ManufacturerText(id), c.manufacturer);
        EXPECT_EQ(DeviceTypeText(id), c.deviceType);
        EXPECT_EQ(id.hardwareRevision, c.hardwareRevision);
        EXPECT_EQ(id.physicalSignalling, c.signalling);
        // The date order follows the maker flag alone, whatever the revision.
        EXPECT_EQ(DatesOf(id), c.makers ? DateOrder::YearMonthDay : DateOrder::DayMonthYear);
    }

    // The same foreign revision 7 reply, read again for fields the table does not compare.
    const auto foreign7 = ReadReply(
        *FindCommandLayout(0), Bytes("00 00 FE F9 FD 05 07 01 03 19 00 00 12 34 05 04 00 03 00 00 F9 00 26 01"));
    const InstrumentIdentity id = DecodeIdentity(foreign7->fields);
    // The two type bytes F9 and FD join into 0xF9FD, high byte first.
    EXPECT_EQ(id.deviceType, 0xF9FD);
    EXPECT_EQ(id.manufacturer, 0x00F9);
    EXPECT_EQ(id.distributor, 0x0026);
    EXPECT_EQ(id.deviceProfile, 1);
    EXPECT_EQ(id.configChangeCounter, 3);
    EXPECT_EQ(id.deviceVariables, 4);
}

// 17 May 2024 each way, in each order: the maker's 7C 05 11, HART's 11 05 7C.
TEST(InstrumentDates, TravelInTheOrderOfTheInstrument)
{
    const DateBytes may17 { 124, 5, 17 };
    for (const auto& [order, wire] :
        { std::pair { DateOrder::YearMonthDay, "7C 05 11" }, std::pair { DateOrder::DayMonthYear, "11 05 7C" } }) {
        SCOPED_TRACE(wire);
        const CommandLayout& write = *FindCommandLayout(18);
        const auto request
            = write.BuildRequest({ { "tag", "FT-1" }, { "descriptor", "" }, { "date", may17 } }, nullptr, order);
        ASSERT_TRUE(request);
        // The tag and descriptor take the first 18 bytes, so the bytes from offset 18 to the end
        // are exactly the three date bytes, in the order asked for.
        EXPECT_EQ(std::vector<std::uint8_t>(request->begin() + 18, request->end()), Bytes(wire));

        // Two zero bytes for the response code and status turn the request into a command 13 reply
        // payload, read back in the same order it was written.
        std::vector<std::uint8_t> payload { 0, 0 };
        payload.insert(payload.end(), request->begin(), request->end());
        const auto reply = ReadReply(*FindCommandLayout(13), payload, order);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->fields.Date("date"), may17);
        // reply[2] is the date field of command 13's reply, after tag and descriptor.
        EXPECT_EQ(FormatFieldValue(FindCommandLayout(13)->reply[2], *reply->fields.Find("date")), "2024-05-17");
    }
}

// The foreign simulator keeps 13 December 2026 in HART's order; its date travels both ways
// when the order is the instrument's, and is refused when it is the maker's.
TEST(InstrumentDates, ForeignSimulatorRoundTrip)
{
    TransmitterModel model(ForeignFlowConfig({}));
    const CommandLayout& read = *FindCommandLayout(13);
    const CommandLayout& write = *FindCommandLayout(18);
    // Each run wraps the simulator's code and data with a zero status byte and reads it
    // day-month-year, the instrument's order. The dereference assumes every reply decodes.
    auto run = [&model](const CommandLayout& command, const std::vector<std::uint8_t>& data) {
        const auto result = model.Execute(command.number, data, 0.0);
        std::vector<std::uint8_t> payload { result.code, 0 };
        payload.insert(payload.end(), result.data.begin(), result.data.end());
        return *ReadReply(command, payload, DateOrder::DayMonthYear);
    };
    EXPECT_EQ(DescribeFields(read.reply, run(read, {}).fields), "tag=FT-201 descriptor=MASS FLOWMETER date=2026-12-13");

    const Fields values { { "tag", "FT-7" }, { "descriptor", "" }, { "date", DateBytes { 124, 5, 17 } } };
    // Written year-month-day, the year byte 124 lands where the simulator expects the day, so the
    // write is refused with code 9.
    EXPECT_EQ(run(write, *write.BuildRequest(values, nullptr, DateOrder::YearMonthDay)).responseCode, 9)
        << "day 124 is no date";
    EXPECT_EQ(run(write, *write.BuildRequest(values, nullptr, DateOrder::DayMonthYear)).responseCode, 0);
    // The read shows the date just written, and the empty descriptor comes back empty.
    EXPECT_EQ(DescribeFields(read.reply, run(read, {}).fields), "tag=FT-7 descriptor= date=2024-05-17");
}

} // namespace
} // namespace lw
