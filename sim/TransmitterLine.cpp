/*
 * Implements the instrument's side of the line. Receive assembles request bytes through the frame
 * parser and asks the model for an answer, and Plan turns that answer into timed transmissions,
 * possibly altered by an injected fault. lineFreeMs_ and nextBurstMs_ record when the instrument
 * last stopped sending, so TakeBurst paces burst frames burstPauseMs after any reply or previous
 * burst. The fault settings, either one kind with a count or a rotation every n replies, also
 * drive the model's more-status flag.
 */
#include "TransmitterLine.h"

#include "InstrumentCodec.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lw {

std::optional<FaultKind> FaultKindFromName(const std::string& name)
{
    static const std::array<std::pair<const char*, FaultKind>, 8> kNames { {
        { "none", FaultKind::None },
        { "silence", FaultKind::Silence },
        { "bad-check", FaultKind::BadCheckByte },
        { "late", FaultKind::LateReply },
        { "noise", FaultKind::Noise },
        { "other-master", FaultKind::OtherMasterReply },
        { "other-request", FaultKind::OtherMasterRequest },
        { "gap-cut", FaultKind::GapCut },
    } };
    // Exact, case-sensitive match; "none" is accepted too, and any other name yields nothing.
    for (const auto& [text, kind] : kNames)
        if (name == text)
            return kind;
    return std::nullopt;
}

TransmitterLine::TransmitterLine(const TransmitterConfig& config)
    : model_(config)
{
}

void TransmitterLine::InjectFault(FaultKind kind, int count)
{
    fault_ = kind;
    // "No fault, for every reply" is no injected fault: it must not shadow InjectFaultEvery.
    faultCount_ = kind == FaultKind::None ? 0 : count;
    UpdateMoreStatus();
}

void TransmitterLine::InjectFaultEvery(int n)
{
    // Setting n <= 0 stops the rotation, but repliesSinceFault_ keeps its count.
    faultEvery_ = n;
    UpdateMoreStatus();
}

void TransmitterLine::UpdateMoreStatus()
{
    // A real instrument would see what upsets its line; the simulated one knows.
    model_.State().moreStatusAvailable = faultCount_ != 0 || faultEvery_ > 0;
}

void TransmitterLine::Trace(double atMs, bool outgoing, std::string text)
{
    if (onTrace)
        onTrace(TraceEvent { atMs, outgoing, std::move(text) });
}

std::vector<std::uint8_t> TransmitterLine::WithPreambles(const std::vector<std::uint8_t>& frame) const
{
    // Every frame gets at least two 0xFF preambles, so preambles 1 gives two and 5 gives five.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(timing_.preambles, 2)), 0xFF);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

std::vector<Transmission> TransmitterLine::Receive(std::uint8_t byte, double atMs)
{
    // A pause of more than two characters inside a frame breaks it, as on a real line.
    if (parser_.InFrame() && atMs - lastByteMs_ > 2.0 * LineTiming::kCharMs)
        parser_.Reset();
    lastByteMs_ = atMs;

    // Feed yields a frame only when its last byte arrives, and until then the instrument sends
    // nothing.
    auto frame = parser_.Feed(byte);
    if (!frame)
        return {};
    Trace(atMs, false, DescribeFrame(*frame));

    std::vector<Transmission> plan;
    // Only a request the model answers gets a plan. Any other request stays silent, and only a
    // bad-check STX frame is traced as the cause.
    if (auto reply = model_.Answer(*frame, atMs))
        plan = Plan(*frame, std::move(*reply), atMs);
    else if (frame->FrameKind() == HartFrame::Kind::Stx && !frame->checkOk)
        Trace(atMs, true, "(silent: bad check byte)");

    // end starts at the request's own end, so even an empty plan pushes the next burst to
    // burstPauseMs after this request.
    double end = atMs;
    for (const auto& t : plan) {
        end = std::max(end, t.EndMs());
        for (const auto& f : ParseFrames(t.bytes))
            Trace(t.startMs, true, DescribeFrame(f));
    }
    lineFreeMs_ = std::max(lineFreeMs_, end);
    nextBurstMs_ = lineFreeMs_ + timing_.burstPauseMs;
    return plan;
}

std::vector<Transmission> TransmitterLine::Plan(const HartFrame& request, std::vector<std::uint8_t> reply, double endMs)
{
    static constexpr std::array kRotation { FaultKind::Silence, FaultKind::BadCheckByte, FaultKind::LateReply,
        FaultKind::Noise, FaultKind::OtherMasterReply, FaultKind::OtherMasterRequest, FaultKind::GapCut };
    FaultKind fault = FaultKind::None;
    // An injected fault takes precedence over the rotation and freezes its counter. A negative
    // count never runs out, while a positive one counts down and clears the more-status flag at
    // zero.
    if (faultCount_ != 0) {
        fault = fault_;
        if (faultCount_ > 0 && --faultCount_ == 0)
            UpdateMoreStatus();
    } else if (faultEvery_ > 0 && ++repliesSinceFault_ >= faultEvery_) {
        repliesSinceFault_ = 0;
        fault = kRotation[static_cast<std::size_t>(nextRotatingFault_++) % kRotation.size()];
    }
    // Normal replies start turnaroundMs after the request's last byte, while LateReply measures
    // lateReplyMs from that same point instead.
    const double start = endMs + timing_.turnaroundMs;
    // Recomputes the final check byte over everything before it once a header byte has changed.
    auto recheck = [](std::vector<std::uint8_t>& frame) {
        frame.back() = FrameCheckByte(std::span<const std::uint8_t>(frame).first(frame.size() - 1));
    };

    switch (fault) {
    case FaultKind::None:
        break;
    case FaultKind::Silence:
        Trace(endMs, true, "(silent: injected fault)");
        return {};
    case FaultKind::BadCheckByte:
        // Inverting every bit always makes the check byte differ from the correct one.
        reply.back() ^= 0xFF;
        break;
    case FaultKind::LateReply:
        return { Transmission { endMs + timing_.lateReplyMs, WithPreambles(reply) } };
    case FaultKind::Noise: {
        // These bytes go out ahead of the preambles, so the receiver must skip them to find the
        // reply.
        std::vector<std::uint8_t> bytes { 0x00, 0x3C, 0xA5, 0x12, 0xE7, 0x5A };
        const auto rest = WithPreambles(reply);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return { Transmission { start, std::move(bytes) } };
    }
    case FaultKind::OtherMasterReply:
        // reply[1] is the byte after the delimiter. Flipping its top bit names the other master,
        // and the recheck leaves only the address wrong.
        reply[1] ^= 0x80;
        recheck(reply);
        break;
    case FaultKind::OtherMasterRequest: {
        // The other master polls this instrument for command 1 and gets its answer.
        HartFrame other = request;
        // Only the master bit changes, so the model really executes command 1 for that master,
        // which also clears that master's cold-start flag.
        other.address[0] ^= 0x80;
        other.command = 1;
        other.data.clear();
        const auto otherRequest = EncodeFrame(other.delimiter, other.address, 1, {});
        std::vector<Transmission> plan { Transmission { start, WithPreambles(otherRequest) } };
        // If the model declines the other request, only that request is sent.
        const double otherEnd = plan.front().EndMs();
        if (auto otherReply = model_.Answer(other, otherEnd))
            plan.push_back(Transmission { otherEnd + timing_.turnaroundMs, WithPreambles(*otherReply) });
        return plan;
    }
    case FaultKind::GapCut: {
        auto bytes = WithPreambles(reply);
        // The midpoint rounds down, so 15 bytes go out as 7 then 8, with the second part starting
        // gapMs after the first ends.
        const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        Transmission first { start, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + half) };
        Transmission second { first.EndMs() + timing_.gapMs,
            std::vector<std::uint8_t>(bytes.begin() + half, bytes.end()) };
        return { std::move(first), std::move(second) };
    }
    }
    return { Transmission { start, WithPreambles(reply) } };
}

std::optional<double> TransmitterLine::NextBurstMs() const
{
    if (!model_.State().Bursting())
        return std::nullopt;
    return nextBurstMs_;
}

Transmission TransmitterLine::TakeBurst(double nowMs)
{
    // A late caller gets the frame at nowMs, and the next one is still paced after this frame's
    // end, so late bursts do not bunch up.
    const double start = std::max(nextBurstMs_, nowMs);
    Transmission t { start, WithPreambles(model_.BurstFrame(start)) };
    for (const auto& f : ParseFrames(t.bytes))
        Trace(start, true, DescribeFrame(f));
    lineFreeMs_ = t.EndMs();
    nextBurstMs_ = lineFreeMs_ + timing_.burstPauseMs;
    return t;
}

} // namespace lw
