#pragma once

#include "LinkEvents.h"

#include <string>

// The link's upward calls answered by nobody: no log, No to every question.
class QuietEvents : public lw::LinkEvents {
public:
    void Log(const std::string&) override { }
    bool AskReconnect() override { return false; }
    void BurstModeChanged(bool) override { }
};
