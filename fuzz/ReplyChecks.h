#pragma once

#include "ReplyCodec.h"
#include "ReplyReceiver.h"

#include <cstdint>
#include <cstdlib>

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A decoded frame must be whole, checked and in bounds, with its kind among the frame kinds,
// and every reply field readable. `Decoder` is the frame decoder or the receiver around it.
template <class Decoder> void CheckReply(const Decoder& decoder, int result)
{
    const auto reply = decoder.Reply();
    Require(reply.size() >= 5 && reply.size() <= lw::FrameDecoder::kReplyBufferSize);
    std::uint8_t x = 0;
    for (auto b : reply)
        x ^= b;
    Require(x == 0);
    Require(result >= 1 && (result <= 5 || result == 10));
    for (std::size_t i = reply.size(); i < decoder.ReplyBuffer().size(); ++i)
        Require(decoder.ReplyBuffer()[i] == 0);
    // The frame read into its fields is the very frame in the buffer.
    const auto& frame = decoder.LastFrame();
    Require(frame.has_value() && frame->Good() && frame->length == reply.size());
    Require(frame->data.size() == static_cast<std::size_t>(frame->byteCount));
    const lw::ReplyCodec codec(frame);
    for (int index = -2; index < 100; ++index)
        (void)codec.ReplyFloat(index), (void)codec.ReplyInt(index, 4);
}
