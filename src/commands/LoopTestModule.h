#pragma once

#include "Module.h"

#include <cstdint>
#include <string_view>

class QLineEdit;

namespace lw {

class CommandContext;
template <class T> struct NumberField;
using FloatField = NumberField<float>;

// "Module7-Loop Test/Trim": fixes the output current for a loop test and releases it again
// (command 40), and trims the output's 4 mA (45) and 20 mA (46) points against the current an
// external meter reads. "4mA Trim" and "20mA Trim" are switched only by "Enter Fixed": each
// is usable after the output was fixed at exactly its current.
class LoopTestModule : public Module {
    Q_OBJECT
public:
    explicit LoopTestModule(CommandContext& ctx);
    void Connect() override;

    void BTN_FixCurrentClick();
    void BTN_ExitFixCurrentClick();
    void BTN_DACZeroClick();
    void BTN_DACGainClick();

private:
    // Sends the meter's reading from "Current Read(mA)" with a D/A trim command.
    void TrimOutput(std::uint8_t command, const FloatField& reading, const char* successText);
    // Command 40 with current 0 and its outcome in words; true when the instrument took it.
    bool ExitFixed(std::string_view successText);
    // Before the port closes: offers to return an output this tool fixed (the session keeps
    // track of it) to the process value.
    bool ReleaseFixedOutput();
};

} // namespace lw
