#include "InstrumentSession.h"

#include "ConnectionState.h"
#include "ForeignInstrument.h"
#include "Link.h"
#include "LinkEvents.h"
#include "SimulatedPort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lw::test {
namespace {

class QuietEvents : public LinkEvents {
public:
    void Log(const std::string&) override { }
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }
};

// A session on a link to the simulated transmitter, the instrument found at its polling
// address and on line.
struct SessionOnSim {
    explicit SessionOnSim(const TransmitterConfig& config = {})
        : instrument(clock, config)
    {
        session.SetMasterRole(true);
        session.ApplyLinkDefaults();
        EXPECT_TRUE(session.OpenPort(instrument, "sim"));
        EXPECT_TRUE(session.Probe(0, LineStart::Prepare));
        const Identity identity = session.TakeIdentity(0);
        EXPECT_TRUE(identity.reply.complete);
        session.Address(identity.longAddress);
    }
    ~SessionOnSim() { session.DetachPort(); }

    VirtualClock clock;
    SimulatedPort instrument;
    QuietEvents events;
    ConnectionState state;
    Link link { clock, events, state };
    InstrumentSession session { link, state };
};

// The unit of any HART instrument: a pressure unit as before, another unit of HART's table by
// its name, a code that names no unit not at all.
TEST(InstrumentSession, TakesEveryUnitOfHartsTableAsTheCurrentUnit)
{
    struct Case {
        std::uint8_t pvUnit;
        const char* unitName;
        const char* pressureUnit;
        unsigned unitCode; // the current unit's code after the cycle
    };
    const Case cases[] = {
        { 75, "kg/h", "", 75 },
        { 12, "kPa", "kPa", 12 }, // a pressure unit after another unit is the current unit again
        { 250, "", "", 12 }, // "not used" is no unit: the current unit stays
        { 32, "degC", "", 32 },
    };
    SessionOnSim sim(ForeignFlowConfig({}));
    EXPECT_FALSE(sim.state.MakersInstrument);
    EXPECT_EQ(sim.session.Dates(), DateOrder::DayMonthYear);
    for (const Case& c : cases) {
        SCOPED_TRACE(int { c.pvUnit });
        sim.instrument.State().pvUnit = c.pvUnit;
        const auto cycle = sim.session.ReadMonitorCycle(LineStart::Prepare);
        ASSERT_TRUE(cycle);
        EXPECT_EQ(cycle->unitName, c.unitName);
        EXPECT_EQ(cycle->pressureUnit, c.pressureUnit);
        EXPECT_EQ(sim.session.UnitCode(), c.unitCode);
    }
    // The maker's own instrument keeps the maker's date order, and has pressure units only.
    SessionOnSim makers;
    EXPECT_TRUE(makers.state.MakersInstrument);
    EXPECT_EQ(makers.session.Dates(), DateOrder::YearMonthDay);
    makers.instrument.State().pvUnit = 32;
    const auto cycle = makers.session.ReadMonitorCycle(LineStart::Prepare);
    ASSERT_TRUE(cycle);
    EXPECT_EQ(cycle->unitName, "");
    EXPECT_TRUE(makers.session.PressureUnit());
}

TEST(InstrumentSession, AMonitorCycleSaysWhatItsRepliesCarriedAndWhichCommandWasRefused)
{
    struct Case {
        const char* what;
        std::map<std::uint8_t, std::uint8_t> refused; // command -> response code, no data
        std::uint8_t pvUnit;
        bool complete;
        const char* pressureUnit;
        std::optional<std::pair<std::uint8_t, std::uint8_t>> refusal;
    };
    const std::pair<std::uint8_t, std::uint8_t> pvBusy { 1, 32 }, currentBusy { 2, 32 };
    const Case cases[] = {
        { "both values", {}, 12, true, "kPa", std::nullopt },
        // A unit outside the pressure table still reads; it only has no pressure name.
        { "PV in degrees", {}, 32, true, "", std::nullopt },
        // Response code 0 without data: nothing refused, the values missing.
        { "PV without data", { { 1, 0 } }, 12, false, "", std::nullopt },
        { "current without data", { { 2, 0 } }, 12, false, "kPa", std::nullopt },
        { "PV refused", { { 1, 32 } }, 12, false, "", pvBusy },
        { "current refused", { { 2, 32 } }, 12, false, "kPa", currentBusy },
        // The first refusal is the one told.
        { "both refused", { { 1, 32 }, { 2, 64 } }, 12, false, "", pvBusy },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOnSim sim;
        sim.instrument.State().refusedCommands = c.refused;
        sim.instrument.State().pvUnit = c.pvUnit;
        const auto cycle = sim.session.ReadMonitorCycle(LineStart::Prepare);
        ASSERT_TRUE(cycle);
        EXPECT_EQ(cycle->Complete(), c.complete);
        EXPECT_EQ(cycle->pressureUnit, c.pressureUnit);
        EXPECT_EQ(cycle->refusal, c.refusal);
        EXPECT_EQ(cycle->pv.has_value(), !c.refused.contains(1));
        EXPECT_EQ(cycle->currentMa.has_value(), !c.refused.contains(2));
        if (c.complete) {
            EXPECT_EQ(cycle->unitCode, c.pvUnit);
            EXPECT_NEAR(*cycle->currentMa, 4.0 + 16.0 * *cycle->percent / 100.0, 1e-3);
        }
    }
    // The two commands went out in long frames to the instrument found, one after the other.
    SessionOnSim sim;
    sim.instrument.State().refusedCommands.clear();
    ASSERT_TRUE(sim.session.ReadMonitorCycle(LineStart::Prepare));
    const auto requests = sim.instrument.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_FALSE(requests[0].longFrame);
    for (std::size_t i : { requests.size() - 2, requests.size() - 1 }) {
        EXPECT_TRUE(requests[i].longFrame);
        EXPECT_EQ(requests[i].preambles, kRequestPreambles);
    }
    EXPECT_EQ(requests[requests.size() - 2].command, 1);
    EXPECT_EQ(requests.back().command, 2);
}

TEST(InstrumentSession, AFixedOutputIsOfferedForReleaseOnlyOnItsOwnInstrumentWhileItCanBeReached)
{
    SessionOnSim sim;
    InstrumentSession& session = sim.session;
    const auto found = sim.state.LongAddress;
    auto other = found;
    other[4] ^= 0x01;

    EXPECT_FALSE(session.FixedOutputOnLine());
    session.NoteOutputFixed(12.0f);
    EXPECT_EQ(session.FixedOutputOnLine(), 12.0f);

    // Another instrument on line: not its output, and a release there leaves this one fixed.
    session.Address(other);
    EXPECT_FALSE(session.FixedOutputOnLine());
    session.NoteOutputReleased();
    session.Address(found);
    EXPECT_EQ(session.FixedOutputOnLine(), 12.0f);

    // Off line (a probe has begun) or without a port, nothing can be sent to release it.
    sim.state.Connected = false;
    EXPECT_FALSE(session.FixedOutputOnLine());
    sim.state.Connected = true;
    session.DetachPort();
    sim.instrument.Close();
    EXPECT_FALSE(session.FixedOutputOnLine());
    // The same port opened again reaches the same instrument.
    ASSERT_TRUE(session.OpenPort(sim.instrument, "sim"));
    EXPECT_EQ(session.FixedOutputOnLine(), 12.0f);

    session.NoteOutputReleased();
    EXPECT_FALSE(session.FixedOutputOnLine());
}

TEST(InstrumentSession, AMeterReadingFitsWithinHalfAMilliampereEitherSide)
{
    const struct {
        double fixed, reading;
        bool fits;
    } cases[] = {
        { 4.0, 4.0, true },
        { 4.0, 3.5, true },
        { 4.0, 4.5, true },
        { 4.0, 4.5001, false },
        { 4.0, 3.4999, false },
        { 20.0, 20.5, true },
        { 20.0, 19.4, false },
        { 20.0, 4.0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterReadingFits(c.fixed, c.reading), c.fits) << c.fixed << " " << c.reading;
}

} // namespace
} // namespace lw::test

namespace lw::test {
namespace {

// The session on a link to a simulated transmitter of any maker, the port open.
struct SessionOn {
    explicit SessionOn(const TransmitterConfig& config)
        : instrument(clock, config)
    {
        session.SetMasterRole(true);
        session.ApplyLinkDefaults();
        EXPECT_TRUE(session.OpenPort(instrument, "sim"));
    }
    ~SessionOn() { session.DetachPort(); }
    bool Received(int command) const
    {
        const auto commands = instrument.Commands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }

    VirtualClock clock;
    SimulatedPort instrument;
    QuietEvents events;
    ConnectionState state;
    Link link { clock, events, state };
    InstrumentSession session { link, state };
};

TEST(InstrumentSession, TheMakersOwnCommandsGoOnlyToTheMakersInstrumentsOnceCommandZeroSaidSo)
{
    struct Case {
        const char* what;
        int revision;
        std::uint8_t manufacturer; // command 0 byte 1
        std::uint16_t manufacturerCode; // bytes 17-18 (revision 7)
        const char* refusal; // nullptr: sent
    };
    const Case cases[] = {
        { "the maker's, HART 7", 7, 0x5A, 0x005A, nullptr },
        { "the maker's, HART 7 under another device type", 7, 0xE1, 0x005A, nullptr },
        { "the maker's, HART 5", 5, 0x5A, 0, nullptr },
        { "another maker's, HART 5", 5, 0x26, 0,
            "Command 218 is specific to Ostravelle instruments; this instrument is made by manufacturer 0x0026" },
        { "another maker's, HART 7", 7, 0x5A, 0x00F9,
            "Command 218 is specific to Ostravelle instruments; this instrument is made by manufacturer 0x00F9" },
    };
    const auto cutoff = *FindCommandLayout(218);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransmitterConfig config;
        config.universalRevision = c.revision;
        config.manufacturerId = c.manufacturer;
        config.manufacturerCode = c.manufacturerCode;
        SessionOn on(config);
        const std::string notTold
            = "Command 218 is specific to Ostravelle instruments; this instrument has not told who made it";

        // Addressed before command 0 answered: nothing of the maker's goes.
        on.session.Address({ static_cast<std::uint8_t>(c.manufacturer & 0x3F), 0x7C, 0x00, 0x12, 0x34 });
        EXPECT_FALSE(on.session.Run(cutoff, {}));
        EXPECT_EQ(on.session.LastRefusal(), notTold);
        EXPECT_FALSE(on.Received(218));

        ASSERT_TRUE(on.session.Probe(0, LineStart::Prepare));
        on.session.Address(on.session.TakeIdentity(0).longAddress);
        const auto payload = on.session.RunRaw(218, {});
        EXPECT_EQ(payload.has_value(), c.refusal == nullptr);
        EXPECT_EQ(on.session.LastRefusal(), c.refusal != nullptr ? c.refusal : "");
        EXPECT_EQ(on.Received(218), c.refusal == nullptr);
        // Universal and common-practice commands go to every instrument.
        EXPECT_TRUE(on.session.RunRaw(15, {}));
        EXPECT_EQ(on.session.LastRefusal(), "");

        // A probe where no instrument answers forgets who was on line.
        EXPECT_FALSE(on.session.Probe(9, LineStart::Prepare));
        EXPECT_FALSE(on.session.Origin());
        EXPECT_FALSE(on.session.RunRaw(218, {}));
        EXPECT_EQ(on.session.LastRefusal(), notTold);
    }
}

} // namespace
} // namespace lw::test
