#pragma once

#include "Module.h"

namespace lw {

class CommandContext;

// The "Debug" group: the access code that shows the engineering page.
class DebugPage : public Module {
    Q_OBJECT
public:
    explicit DebugPage(CommandContext& ctx)
        : Module(ctx)
    {
    }
    void Connect() override;

    void Button2Click();
    // The number-conversion tab: HART float hex text to decimal and back.
    void HARTEdtChange();
    void Float2EdtChange();
};

} // namespace lw
