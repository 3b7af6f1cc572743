// Arbitrary bytes as a HART-IP stream and as one datagram. Every message read must be whole,
// in bounds and read back to the bytes it came from; the stream reader always moves on.
#include "HartIpMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> all(data, size);
    lw::hartip::Message message;
    if (lw::hartip::ReadDatagram(all, message) && lw::hartip::Encode(message).size() != size)
        std::abort();

    std::size_t at = 0;
    while (at < size) {
        std::size_t consumed = 0;
        const auto rest = all.subspan(at);
        const auto result = lw::hartip::ReadMessage(rest, message, consumed);
        if (result != lw::hartip::ReadResult::Complete)
            break;
        if (consumed < lw::hartip::kHeaderSize || consumed > rest.size() || consumed != message.header.byteCount)
            std::abort();
        const auto encoded = lw::hartip::Encode(message);
        if (encoded.size() != consumed || !std::equal(encoded.begin(), encoded.end(), rest.begin()))
            std::abort();
        lw::hartip::SessionParameters parameters;
        if (message.header.id == lw::hartip::MessageId::SessionInitiate)
            lw::hartip::ReadSessionInitiateBody(message.body, parameters);
        at += consumed;
    }
    return 0;
}
