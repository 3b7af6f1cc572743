#pragma once

#include "CommandFields.h"
#include "Module.h"

class QPushButton;

namespace lw {

// The long tag of Module 10 (commands 20 and 22) and "Module8-Burst mode Setting": burst mode
// on and off (109) and the command the instrument publishes in burst mode (108). "Exit burst
// mode" ends every burst message of an instrument that has several (105 tells which burst). The "Burst
// Mode" indicator follows the burst bit of every reply; the window does that, not a handler.
class BurstModule : public Module {
    Q_OBJECT
public:
    static constexpr int kLongTagBytes = 32;

    explicit BurstModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadLongTagClick();
    void BTN_WriteLongTagClick();
    void BTN_EnterBurstClick();
    void BTN_ExitBurstClick();
    // "Command #1" to "Command #3": the clicked button's tag is the burst command.
    void CommandBtnClick(const QPushButton& button);

private:
    // Another maker's instrument of revision 7 or later: 103-109 name the burst message. The
    // transmitter maker's own instruments keep the requests without it (message 0).
    bool BurstsByMessage() const;
    // The values, with message 0 named when the instrument takes burst messages by number.
    Fields ForMessageZero(Fields values) const;
};

} // namespace lw
