#pragma once

#include "Catalogue.h"
#include "CommandClass.h"
#include "CommandRun.h"
#include "FrameTrace.h"
#include "TransactionEngine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class Link;
class SerialPort;
struct ConnectionState;

// What command 0 told of the instrument found.
struct Identity {
    int pollingAddress = -1; // -1 when it was addressed by its long address
    std::array<std::uint8_t, 5> longAddress {};
    CommandReply reply; // not complete when the probe's reply lacked part of the identity
};

// One monitor cycle, commands 1 and 2: what the replies carried, each value absent when its
// reply did not carry it.
struct MonitorCycle {
    std::optional<float> pv;
    std::optional<std::uint32_t> unitCode; // the PV's unit code as received
    // The unit's name when the code is a pressure unit of the table (it has then become the
    // session's current unit); empty otherwise.
    std::string pressureUnit;
    // The unit's name for any unit of HART's table, a pressure unit's as above (it has then
    // become the session's current unit); empty for a code that names no unit.
    std::string unitName;
    std::optional<float> currentMa;
    std::optional<float> percent;
    std::uint8_t deviceStatus = 0; // of the cycle's last reply
    // The first reply refusing its command (a response code other than 0): command and code.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> refusal;

    // Every value of the cycle arrived.
    bool Complete() const { return pv && unitCode && currentMa && percent; }
};

// A meter's reading of a fixed output is taken within this distance of the fixed current
// (in mA); the instrument's D/A trims accept no more.
inline constexpr float kMeterBoundMa = 0.5f;
// True when a meter's reading is close enough to the fixed current for a D/A trim.
bool MeterReadingFits(double fixedMa, double readingMa);

// A HART line carries about two transactions a second: the time one takes there.
inline constexpr double kLineTransactionMs = 500.0;

// The instrument on one port, over the link: the one place that opens the port, finds the
// instrument, runs the monitor cycle and keeps track of an output this tool fixed. It holds
// the link and the connection state of its owner (the window's door or loopwise-cli), so both
// bring an instrument on line the same way. Single-threaded, as the link.
class InstrumentSession {
public:
    InstrumentSession(Link& link, ConnectionState& state);

    // --- Link settings --------------------------------------------------------------------
    // The gap time and retry count of a first start (the window's and loopwise-cli's alike).
    void ApplyLinkDefaults();
    void SetRetryCount(int count);
    void SetGapTime(int ms);
    // The master role, with the line timers that go with it.
    void SetMasterRole(bool primary);

    // --- Port -----------------------------------------------------------------------------
    // Opens the port by name with its options and sends through it; false (and the port's OpenError) when it
    // cannot be opened, and then nothing is attached. The port must outlive the session or be
    // detached first.
    bool OpenPort(SerialPort& port, const std::string& name, const PortOptions& options = {});
    // Sends through nothing from now on (the port is the caller's to close).
    void DetachPort();
    // The port sent through, or nullptr.
    SerialPort* Port() const;
    bool PortAttached() const { return Port() != nullptr; }

    // --- Discovery ------------------------------------------------------------------------
    // The command 0 probe in a short frame to one polling address, neither retried nor
    // followed by the reconnect question; true when an instrument there answered. The session
    // is off line from the first probe until Address.
    bool Probe(int address, LineStart start);
    // After a probe that found an instrument: its identity from the probe's reply, the long
    // address and whether the maker made it taken into the connection state.
    Identity TakeIdentity(int address);
    // The command 0 reply of the last probe; its fields are empty when it carried none.
    CommandReply ProbeReply() const;
    // Long frames to this long address from now on: the instrument is on line.
    void Address(const std::array<std::uint8_t, 5>& longAddress);
    // Command 0 at the long address given; the identity when an instrument answered with it
    // (a communication error, a gateway's answer where no instrument is, is none), taken into
    // the connection state as TakeIdentity does.
    std::optional<Identity> IdentifyAt(const std::array<std::uint8_t, 5>& longAddress);

    // Who made the instrument on line, from the command 0 reply that found it; nothing from the
    // first probe until an instrument told it.
    const std::optional<InstrumentOrigin>& Origin() const { return origin_; }
    // Counts the instruments found (each TakeIdentity and IdentifyAt that found one).
    unsigned Identifications() const { return identifications_; }
    // Nothing when the command may go to the instrument on line; otherwise why not, in words
    // (a device-specific command to an instrument not of the transmitter maker, or of none known).
    std::optional<std::string> Refusal(int command) const { return RefusalFor(command, origin_); }

    // --- Commands -------------------------------------------------------------------------
    // Every command to the instrument goes out here. A command Refusal() refuses is not sent:
    // nothing is returned and LastRefusal() says why.
    // One catalogue command through the link's transaction; nothing when no reply came.
    std::optional<CommandReply> Run(const CommandLayout& command, std::span<const std::uint8_t> data,
        LineStart start = LineStart::Prepare, int echoFlag = 1);
    // How the instrument on line orders its date: requests are built and replies read so.
    DateOrder Dates() const;
    // Any command number with raw data; the reply's payload (from the response code on).
    std::optional<std::vector<std::uint8_t>> RunRaw(
        int command, std::span<const std::uint8_t> data, LineStart start = LineStart::Prepare, int echoFlag = 1);
    // Why the last Run or RunRaw sent nothing; empty when it sent its command.
    const std::string& LastRefusal() const { return lastRefusal_; }
    // Empties the line before a sequence whose steps send on the line as it is.
    void PrepareLine();
    // Told of every transaction's request and reply (the write journal); empty for none.
    void SetTransactionObserver(TransactionObserver observer);

    // --- Units ----------------------------------------------------------------------------
    // True when the code is a pressure unit of the table; it becomes the current unit.
    bool TakePressureUnit(std::uint32_t code);
    // True when the code is a unit the instrument on line may have; it becomes the current
    // unit. The maker's instruments have the pressure units of the table; any other instrument
    // any unit of HART's table a value can have (not "not used", "none", "unknown", "special").
    bool TakeUnit(std::uint32_t code);
    // The unit last recognised in a reply (inH2O until one is).
    std::string_view UnitName() const;
    unsigned UnitCode() const;
    // True while the current unit is a pressure unit of the table.
    bool PressureUnit() const { return !otherUnit_; }
    // The pressure unit's row in the pressure unit table (the last pressure unit recognised).
    std::size_t UnitIndex() const;

    // --- Monitor cycle --------------------------------------------------------------------
    // Takes a command 1 or command 2 reply into the cycle.
    void TakePrimaryVariable(const CommandReply& reply, MonitorCycle& cycle);
    static void TakeLoopCurrent(const CommandReply& reply, MonitorCycle& cycle);
    // Commands 1 and 2 one after the other, the second on the line as the first left it;
    // nothing when either brought no reply.
    std::optional<MonitorCycle> ReadMonitorCycle(LineStart start);
    // The least time between the starts of two monitor cycles the user asks for; 0 for none.
    void SetPollPeriodMs(double ms) { pollPeriodMs_ = ms > 0 ? ms : 0; }
    double PollPeriodMs() const { return pollPeriodMs_; }
    // The least time in ms from the start of a monitor cycle of this many transactions to the
    // start of the next: the poll period, and through a port that waits for answers with a
    // reply time-out of its own (a HART-IP gateway, which answers as fast as it is asked) at
    // least the time the cycle would take on a line. A line paces itself: 0 there without a
    // poll period.
    double MonitorCyclePeriodMs(int transactions) const;

    // --- Fixed output ---------------------------------------------------------------------
    // The instrument on line took a fixed loop current (command 40) from this tool.
    void NoteOutputFixed(float currentMa);
    // The instrument on line follows the process again.
    void NoteOutputReleased();
    // The current this tool fixed on the instrument on line and has not released, while
    // that instrument can be reached; nothing otherwise.
    std::optional<float> FixedOutputOnLine() const;

    // --- What the window shows of the link ------------------------------------------------
    double NowMs() const;
    // The last good reply frame (delimiter through check byte).
    std::span<const std::uint8_t> LastReply() const;
    FrameTrace& Trace();
    void ClearTrace();
    bool BurstMode() const;
    const TransactionCounters& TransactionStats() const;

    ConnectionState& State() { return state_; }

private:
    Link& link_;
    ConnectionState& state_;
    // The output this tool fixed and has not released: the instrument and the current.
    struct FixedOutput {
        std::array<std::uint8_t, 5> address;
        float currentMa;
    };
    std::optional<FixedOutput> fixed_;
    std::optional<InstrumentOrigin> origin_;
    double pollPeriodMs_ = 0;
    unsigned identifications_ = 0;
    std::string lastRefusal_;
    // The current unit when it is not a pressure unit of the table.
    std::optional<std::uint8_t> otherUnit_;
};

} // namespace lw
