#pragma once

#include "FrameTrace.h"

#include <cstddef>
#include <span>
#include <string>

namespace lw {

// The HART-IP framing a capture gives each frame: UDP on the loopback, to and from this port.
inline constexpr unsigned kHartIpPort = 5094;
// The tool's side of the exchanges in a capture.
inline constexpr unsigned kCaptureClientPort = 50094;

struct Capture {
    std::string bytes; // the whole capture file
    std::size_t packets = 0; // frames in it
};

// The frames of `entries` as a pcap capture (microsecond time stamps, the loopback link) that
// network analysers decode as HART-IP: each complete frame (delimiter through check byte) a
// token-passing message of HART-IP version 1 in a UDP datagram between
// 127.0.0.1:kCaptureClientPort and 127.0.0.1:kHartIpPort. Requests go to the port as request
// messages, replies come back as responses carrying the sequence number of the request they
// follow, burst frames as publish messages; a HART-IP session's own messages go as they were
// exchanged. Time-outs, noise and frames cut short have nothing
// to carry and are left out. A packet's time is the entry's start time plus epochOffsetMs, in
// milliseconds since 1970. Built in memory, so the file can be written whole or not at all.
Capture HartIpCapture(std::span<const TraceEntry* const> entries, double epochOffsetMs);

} // namespace lw
