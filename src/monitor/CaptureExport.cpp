#include "CaptureExport.h"

#include "HartIpMessage.h"
#include "TraceDecoder.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lw {

namespace {

// The classic pcap file: a global header, then a record header before each packet, all in
// the writer's byte order (the magic number tells readers which).
constexpr std::uint32_t kPcapMagicMicroseconds = 0xA1B2C3D4;
constexpr std::uint16_t kPcapVersionMajor = 2;
constexpr std::uint16_t kPcapVersionMinor = 4;
constexpr std::uint32_t kPcapSnapLength = 65535;
constexpr std::uint32_t kLinkTypeNull = 0; // loopback: a 4-byte address family, then IP

constexpr std::size_t kIpHeaderSize = 20;
constexpr std::size_t kUdpHeaderSize = 8;
constexpr std::uint32_t kLoopbackFamilyInet = 2; // the loopback link's header: AF_INET
constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    Put16(out, at, static_cast<std::uint16_t>(v >> 16));
    Put16(out, at + 2, static_cast<std::uint16_t>(v));
}

std::uint16_t IpChecksum(const std::uint8_t* header, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Link header, IPv4, UDP (no checksum, which UDP over IPv4 allows), the HART-IP message.
std::vector<std::uint8_t> Packet(std::span<const std::uint8_t> message, bool toDevice, std::uint16_t ipId)
{
    const std::size_t hartIpLength = message.size();
    const std::size_t udpLength = kUdpHeaderSize + hartIpLength;
    const std::size_t ipLength = kIpHeaderSize + udpLength;
    std::vector<std::uint8_t> p(4 + ipLength, 0);

    // The loopback link header holds the family in the writer's byte order.
    const std::uint32_t family = kLoopbackFamilyInet;
    std::memcpy(p.data(), &family, 4);

    const std::size_t ip = 4;
    p[ip] = 0x45; // version 4, 5 words of header
    Put16(p, ip + 2, static_cast<std::uint16_t>(ipLength));
    Put16(p, ip + 4, ipId);
    p[ip + 8] = 64; // time to live
    p[ip + 9] = 17; // UDP
    Put32(p, ip + 12, kLoopbackAddress);
    Put32(p, ip + 16, kLoopbackAddress);
    Put16(p, ip + 10, IpChecksum(&p[ip], kIpHeaderSize));

    const std::size_t udp = ip + kIpHeaderSize;
    Put16(p, udp, static_cast<std::uint16_t>(toDevice ? kCaptureClientPort : kHartIpPort));
    Put16(p, udp + 2, static_cast<std::uint16_t>(toDevice ? kHartIpPort : kCaptureClientPort));
    Put16(p, udp + 4, static_cast<std::uint16_t>(udpLength));

    std::copy(message.begin(), message.end(), p.begin() + static_cast<std::ptrdiff_t>(udp + kUdpHeaderSize));
    return p;
}

// The messages laid one after another in a trace entry's carrier, as a stream holds them.
std::vector<std::span<const std::uint8_t>> CarriedMessages(std::span<const std::uint8_t> carrier)
{
    std::vector<std::span<const std::uint8_t>> messages;
    hartip::Message m;
    std::size_t consumed = 0;
    while (hartip::ReadMessage(carrier, m, consumed) == hartip::ReadResult::Complete) {
        messages.push_back(carrier.first(consumed));
        carrier = carrier.subspan(consumed);
    }
    return messages;
}

template <typename T> void Append(std::string& out, T value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

} // namespace

Capture HartIpCapture(std::span<const TraceEntry* const> entries, double epochOffsetMs)
{
    Capture capture;
    std::string& out = capture.bytes;
    Append(out, kPcapMagicMicroseconds);
    Append(out, kPcapVersionMajor);
    Append(out, kPcapVersionMinor);
    Append(out, std::int32_t { 0 }); // time zone: UTC
    Append(out, std::uint32_t { 0 }); // accuracy of the time stamps
    Append(out, kPcapSnapLength);
    Append(out, kLinkTypeNull);

    std::uint16_t sequence = 0;
    std::uint16_t ipId = 0;
    const auto write = [&](std::span<const std::uint8_t> message, double atMs) {
        hartip::Message m;
        if (!hartip::ReadDatagram(message, m))
            return;
        // The tool's messages are requests; everything else comes from the server.
        const std::vector<std::uint8_t> packet = Packet(message, m.header.type == hartip::MessageType::Request, ++ipId);
        const long long us = std::llround((atMs + epochOffsetMs) * 1000.0);
        Append(out, static_cast<std::uint32_t>(us / 1000000));
        Append(out, static_cast<std::uint32_t>(us % 1000000));
        Append(out, static_cast<std::uint32_t>(packet.size())); // bytes stored
        Append(out, static_cast<std::uint32_t>(packet.size())); // bytes the packet had
        out.append(reinterpret_cast<const char*>(packet.data()), packet.size());
        ++capture.packets;
    };
    for (const TraceEntry* entry : entries) {
        if (entry == nullptr || entry->kind == TraceKind::Timeout)
            continue;
        if (entry->kind == TraceKind::Session) {
            write(entry->bytes, entry->startMs);
            continue;
        }
        if (!entry->carrier.empty()) {
            // Traffic of a HART-IP session: the messages exactly as they went.
            for (const std::span<const std::uint8_t> message : CarriedMessages(entry->carrier))
                write(message, entry->startMs);
            continue;
        }
        // Traffic of a line: each frame as the message a gateway would have made of it.
        const std::optional<FoundFrame> frame = FindFrame(entry->bytes);
        if (!frame || !frame->Complete())
            continue;
        auto type = hartip::MessageType::Request;
        if (frame->type == FrameType::Stx)
            ++sequence; // a reply carries the number of the request before it
        else
            type = frame->type == FrameType::Ack ? hartip::MessageType::Response : hartip::MessageType::Publish;
        write(hartip::Encode(type, hartip::MessageId::TokenPassingPdu, 0, sequence,
                  std::span(entry->bytes).subspan(frame->offset, frame->length)),
            entry->startMs);
    }
    return capture;
}

} // namespace lw
