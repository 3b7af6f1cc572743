#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "Format.h"
#include "FrameTrace.h"
#include "LinkEvents.h"
#include "NumberConversion.h"
#include "ReplyCodec.h"
#include "ReplyReceiver.h"
#include "RequestEncoder.h"
#include "SerialPort.h"
#include "TransactionEngine.h"
#include "UnitTables.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lw {

// The HART data link as the window and the command handlers see it. A command runs as:
//
//     link.BuildRequest(15, {});
//     link.PrepareLine();
//     if (link.RunTransaction(1) != 0) { /* HandleCommFailure */ }
//     float damping = link.ReplyFloat(13);
//
// Owns the request encoder, the reply receiver and the transaction engine; shares the
// connection state with the window. Single-threaded: call it from one thread only.
// Results follow one rule: 0 for success, -1 for failure.
class Link {
public:
    Link(Clock& clock, LinkEvents& events, ConnectionState& state);

    // The open port (non-owning), or nullptr once it is closed. Without a port nothing is
    // sent: SendRequest and RunTransaction return -1.
    void AttachPort(SerialPort* port);
    SerialPort* Port() const { return receiver_.Port(); }

    // --- Request frame ----------------------------------------------------------------------
    // 0, or -1 when the frame would not fit the transmit buffer (then there is no frame).
    int BuildRequest(int command, int byteCount, std::string_view hex)
    {
        return encoder_.BuildRequest(command, byteCount, hex);
    }
    // The same with the data as bytes (the path of every request built from values).
    int BuildRequest(int command, std::span<const std::uint8_t> data) { return encoder_.BuildRequest(command, data); }
    // A short frame to one polling address with the master bit given, whatever the frame form.
    int BuildPollRequest(int pollingAddress, bool primaryMaster, int command, std::span<const std::uint8_t> data)
    {
        return encoder_.BuildPollRequest(pollingAddress, primaryMaster, command, data);
    }
    // Kind 5 only: a complete frame from hex text whose last pair becomes the check byte.
    int LoadRawFrame(int kind, std::string_view hex) { return encoder_.LoadRawFrame(kind, hex); }
    void SetLongFrames() { encoder_.SetLongFrames(); }
    void SetShortFrames() { encoder_.SetShortFrames(); }
    void SetPreambles(int count) { encoder_.SetPreambles(count); }
    int Preambles() const { return encoder_.Preambles(); }
    std::span<const std::uint8_t> Frame() const { return encoder_.Frame(); }

    // --- Transactions ---------------------------------------------------------------------
    void PrepareLine() { engine_.PrepareLine(); }
    // 0 sent; -1 refused (nothing written); 1 the write failed (the attempt has failed).
    int SendRequest() { return engine_.SendRequest(); }
    int AwaitReply() { return engine_.AwaitReply(); }
    // Sends with retries and the reconnect question; echoFlag 255 suppresses the echo.
    int RunTransaction(int echoFlag) { return engine_.RunTransaction(echoFlag); }
    void EchoRequest() { engine_.EchoRequest(); }
    void LogPrintf(const char* fmt, ...) LW_PRINTF_FORMAT(2, 3);
    void SetRetryCount(int count) { engine_.SetRetryCount(count); }
    int RetryCount() const { return engine_.RetryCount(); }
    const TransactionCounters& TransactionStats() const { return engine_.Counters(); }

    // --- Line timing and receiver ---------------------------------------------------------
    double NowMs() const { return receiver_.NowMs(); }
    void StartLineTimer(std::int64_t startMs, std::int64_t durationMs)
    {
        receiver_.StartLineTimer(startMs, durationMs);
    }
    // The decoder and the line-state machine, for callers that drive them directly.
    bool FeedByte(std::uint8_t byte) { return receiver_.FeedByte(byte); }
    bool ReceiveBytes(int waitingCount) { return receiver_.ReceiveBytes(waitingCount); }
    int ReceiveStep() { return receiver_.ReceiveStep(); }
    void UpdateBurstIndicators() { receiver_.UpdateBurstIndicators(); }
    int Rt1() const { return receiver_.Rt1(); }
    int Rt2() const { return receiver_.Rt2(); }
    // RT1/RT2 from PrimaryMaster; call after changing the master role.
    void SetMasterTimers() { receiver_.SetMasterTimers(); }
    void SetGapTime(int ms) { receiver_.SetGapTime(ms); }
    int GapTime() const { return receiver_.GapTime(); }
    void ResetDecoder() { receiver_.ResetDecoder(); }
    void ClearFrameTrace() { receiver_.ClearFrameTrace(); }
    const FrameTrace& Trace() const { return receiver_.Trace(); }
    LinkState State() const { return receiver_.State(); }
    bool BurstMode() const { return receiver_.BurstMode(); }
    // Bad frames the decoder dropped (wrong check byte, oversized, cut by the gap time).
    const DecoderCounters& Counters() const { return receiver_.Counters(); }
    // The last good frame (delimiter through check byte) and the whole 100-byte buffer.
    std::span<const std::uint8_t> Reply() const { return receiver_.Reply(); }
    const std::array<std::uint8_t, ReplyReceiver::kReplyBufferSize>& ReplyBuffer() const
    {
        return receiver_.ReplyBuffer();
    }
    // The last good frame read into its fields (nothing before the first).
    const std::optional<FrameView>& LastFrame() const { return receiver_.LastFrame(); }

    // --- Reply fields ---------------------------------------------------------------------
    std::uint32_t ReplyInt(int index, int width) const { return Codec().ReplyInt(index, width); }
    float ReplyFloat(int index) const { return Codec().ReplyFloat(index); }
    float ReplyFloatLE(int index) const { return Codec().ReplyFloatLE(index); }
    // Fills LongAddress from a command 0 reply; returns the device identification.
    std::int32_t TakeLongAddress();

    // --- Units ----------------------------------------------------------------------------
    // 0 when code is a pressure unit (and makes its row the current unit index), else 1.
    int FindPressureUnit(int code);
    std::size_t CurrentUnitIndex() const { return currentUnitIndex_; }
    std::string_view CurrentUnitName() const { return kPressureUnits[currentUnitIndex_].name; }

    // The parts, for what the facade does not pass through.
    RequestEncoder& Encoder() { return encoder_; }
    ReplyReceiver& Receiver() { return receiver_; }
    TransactionEngine& Engine() { return engine_; }

private:
    ReplyCodec Codec() const { return ReplyCodec(receiver_.LastFrame()); }

    ConnectionState& state_;
    RequestEncoder encoder_;
    ReplyReceiver receiver_;
    TransactionEngine engine_;
    std::size_t currentUnitIndex_ = 0;
};

} // namespace lw
