#pragma once

#include "Module.h"

#include <cstdint>

class QLineEdit;

namespace lw {

class CommandContext;

// "Module6-Sensor Trim": reads the trim points and their unit (command 128), tells the
// instrument the pressure applied at the lower (131) or upper (130) trim point, and makes the
// pressure applied now the zero (command 43).
class SensorTrimModule : public Module {
    Q_OBJECT
public:
    explicit SensorTrimModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadTrimValueClick();
    void BTN_TrimLowerClick();
    void BTN_TrimHigherClick();
    void BTN_ShiftZeroClick();

private:
    // Sends the edit's pressure, in the trim unit shown, as the trim point of `command`.
    void Trim(std::uint8_t command, const QLineEdit* value);
};

} // namespace lw
