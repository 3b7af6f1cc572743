/*
 * Builds the encoder, receiver and engine in declaration order, each on the parts before it, and
 * passes through the calls the header does not inline.
 */
#include "Link.h"

namespace lw {

Link::Link(Clock& clock, LinkEvents& events, ConnectionState& state)
    : state_(state)
    , encoder_(state)
    , receiver_(clock, events, state)
    , engine_(encoder_, receiver_, state, events)
{
    receiver_.SetMasterTimers();
}

void Link::AttachPort(SerialPort* port)
{
    receiver_.AttachPort(port);
}

void Link::LogPrintf(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    engine_.LogPrintfV(fmt, args);
    va_end(args);
}

std::int32_t Link::TakeLongAddress()
{
    return Codec().TakeLongAddress(state_.LongAddress);
}

int Link::FindPressureUnit(int code)
{
    // Checked before the cast, which would wrap 256 to 0; on failure the current unit index stays
    // as it was.
    if (code < 0 || code > 255)
        return 1;
    const auto row = FindUnitRow(kPressureUnits, static_cast<std::uint8_t>(code));
    if (!row)
        return 1;
    currentUnitIndex_ = *row;
    return 0;
}

} // namespace lw
