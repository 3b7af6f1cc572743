#pragma once

#include "Module.h"

namespace lw {

class CommandContext;

// "Module5-Range Setting": reads the range (command 15), writes both range values in the unit
// the range was read in (command 35) and takes the pressure applied now as the lower (37) or upper
// (36) range value.
class RangeModule : public Module {
    Q_OBJECT
public:
    explicit RangeModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadRangeClick();
    void BTN_SetRangeClick();
    void BTN_PushZeroClick();
    void BTN_PushSpanClick();
};

} // namespace lw
