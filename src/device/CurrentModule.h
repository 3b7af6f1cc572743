#pragma once

#include "CommandContext.h"
#include "Module.h"

#include <cstdint>
#include <optional>

class QLineEdit;
class QPushButton;

namespace lw {

// "Module12-Alarm/Saturation Current Setting": the alarm currents (commands 221 and 222), the
// saturation currents (223 and 224) and the pressure alert values read with them.
class CurrentModule : public Module {
    Q_OBJECT
public:
    explicit CurrentModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadAlarmCurrrentClick();
    void BTN_WriteAlarmCurrrentClick();
    void BTN_ReadSaCurrentClick();
    void BTN_WriteSaCurrentClick();

private:
    // One current of a row: its edit and the refusal lines of an entry.
    struct Current {
        QLineEdit* edit;
        FloatField field;
    };
    // Shows a current the reply carries when it lies within the field's bounds; logs the
    // field's out-of-range line otherwise and leaves the edit as it was.
    void ShowCurrent(const Current& current, std::optional<float> read, const char* outOfRange);
    // Checks `first`, then `second`, then sends low and high; the success line is appended
    // only when the instrument accepted the pair.
    void WritePair(const Current& low, const Current& high, bool lowFirst, std::uint8_t command,
        const char* successText, QPushButton* write);

    Current alarmLow_;
    Current alarmHigh_;
    Current saturationLow_;
    Current saturationHigh_;
};

} // namespace lw
