#pragma once

#include "Module.h"

namespace lw {

// "Module11-OUT Setting": the OUT value, unit and range (commands 214 and 215), and the
// "Low Cutoff(%FS)" row of Module 10 (218 and 219).
class OutModule : public Module {
    Q_OBJECT
public:
    explicit OutModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadOutRangeClick();
    void BTN_WriteOutRangeClick();
    void BTN_ReadCutOffClick();
    void BTN_WriteCutOffClick();
};

} // namespace lw
