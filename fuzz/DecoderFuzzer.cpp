// Arbitrary bytes on the line into the frame decoder alone, for either master role. Every
// decoded frame must be whole, checked and in bounds.
#include "FrameDecoder.h"
#include "ReplyChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The same bytes read as one frame from its delimiter: never past their end.
    if (const auto frame = lw::ParseFrame({ data + 1, size - 1 })) {
        Require(frame->length >= 1 && frame->length <= size - 1);
        Require(!frame->Complete() || frame->length == lw::FrameLength({ data + 1, size - 1 }));
    }
    bool primary = (data[0] & 1) != 0;
    lw::FrameDecoder decoder(primary);
    for (std::size_t i = 1; i < size; ++i) {
        if (decoder.FeedByte(data[i]))
            CheckReply(decoder, decoder.LastResult());
        if (data[i] == 0x5A && (data[0] & 2) != 0)
            primary = !primary; // the role may change between any two bytes
    }
    return 0;
}
