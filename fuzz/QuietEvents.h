#pragma once

#include "Clock.h"
#include "ConnectionState.h"
#include "Link.h"
#include "LinkEvents.h"

#include <string>

// The link's upward calls answered by nobody: no log, No to every question.
class QuietEvents : public lw::LinkEvents {
public:
    void Log(const std::string&) override { }
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }
};

// A link on virtual time that nobody above answers, in the connection state given.
struct QuietLink {
    explicit QuietLink(bool connected = false, bool primaryMaster = false)
        : state(StateOf(connected, primaryMaster))
    {
    }
    static lw::ConnectionState StateOf(bool connected, bool primaryMaster)
    {
        lw::ConnectionState s;
        s.Connected = connected;
        s.PrimaryMaster = primaryMaster;
        return s;
    }
    lw::VirtualClock clock;
    QuietEvents events;
    // Set before the link is made: its master timers follow the role.
    lw::ConnectionState state;
    lw::Link link { clock, events, state };
};
