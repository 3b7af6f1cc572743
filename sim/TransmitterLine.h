#pragma once

#include "FrameParser.h"
#include "TransmitterModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lw {

// Ways the instrument's side of the line can misbehave.
enum class FaultKind {
    None,
    Silence, // no reply
    BadCheckByte, // the reply's check byte is wrong
    LateReply, // the reply starts LineTiming::lateReplyMs after the request
    Noise, // garbage bytes (never 0xFF) run straight into the reply
    OtherMasterReply, // the reply carries the other master's bit
    OtherMasterRequest, // another master's request (and the reply to it) instead of the reply
    GapCut, // the reply is split by a silence of LineTiming::gapMs
};

// Parses "silence", "bad-check", "late", "noise", "other-master", "other-request", "gap-cut".
std::optional<FaultKind> FaultKindFromName(const std::string& name);

struct LineTiming {
    static constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;
    double turnaroundMs = 20.0; // from the end of the request to the start of the reply
    double lateReplyMs = 400.0; // same, for a late reply
    double gapMs = 100.0; // silence inside a cut reply
    double burstPauseMs = 75.0; // line left free after each frame in burst mode
    int preambles = 5;
};

// Bytes the instrument sends back to back: byte i has fully arrived at startMs + (i + 1) * kCharMs.
struct Transmission {
    double startMs = 0;
    std::vector<std::uint8_t> bytes;
    double EndMs() const { return startMs + static_cast<double>(bytes.size()) * LineTiming::kCharMs; }
};

// The instrument's end of the line, independent of any transport: decodes what the master
// sends byte by byte, lets the model answer after the turnaround, applies injected faults,
// and paces burst frames. Times are milliseconds on the caller's clock.
class TransmitterLine {
public:
    struct TraceEvent {
        double atMs = 0; // request: end of its last byte; transmission: its start
        bool outgoing = false;
        std::string text;
    };

    explicit TransmitterLine(const TransmitterConfig& config = {});

    TransmitterModel& Model() { return model_; }
    LineTiming& Timing() { return timing_; }

    // The next `count` replies (all of them when count < 0) suffer the fault.
    void InjectFault(FaultKind kind, int count = -1);
    void ClearFaults() { InjectFault(FaultKind::None, 0); }
    // Every n-th reply (none when n <= 0) suffers a fault, the kinds taking turns in the order
    // of FaultKind; faults injected with InjectFault come first.
    // While any fault is injected the instrument reports "more status available".
    void InjectFaultEvery(int n);

    // One byte from the master that has fully arrived at atMs; returns what the instrument
    // sends because of it.
    std::vector<Transmission> Receive(std::uint8_t byte, double atMs);

    // When the next burst frame starts (nothing when the instrument is not in burst mode).
    std::optional<double> NextBurstMs() const;
    // The burst frame due at NextBurstMs(), or at nowMs when that has passed; the following
    // one is paced after it.
    Transmission TakeBurst(double nowMs);

    // Called for every frame received and every transmission planned.
    std::function<void(const TraceEvent&)> onTrace;

private:
    std::vector<Transmission> Plan(const HartFrame& request, std::vector<std::uint8_t> reply, double endMs);
    std::vector<std::uint8_t> WithPreambles(const std::vector<std::uint8_t>& frame) const;
    void Trace(double atMs, bool outgoing, std::string text);
    void UpdateMoreStatus();

    TransmitterModel model_;
    LineTiming timing_;
    FrameParser parser_;
    double lastByteMs_ = 0;
    FaultKind fault_ = FaultKind::None;
    int faultCount_ = 0;
    int faultEvery_ = 0;
    int repliesSinceFault_ = 0;
    int nextRotatingFault_ = 0;
    double lineFreeMs_ = 0; // end of the instrument's last transmission
    double nextBurstMs_ = 0;
};

} // namespace lw
