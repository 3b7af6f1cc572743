#pragma once

#include "Module.h"
#include "UnitTables.h"

#include <vector>

class QEvent;

namespace lw {

class CommandContext;

// "Module9-Common Parameter Setting": the transfer function (commands 15 and 47), the unit
// (1 and 44) and the damping (15 and 34) of the primary variable, and the instrument's texts:
// tag, descriptor and date (13 and 18), message (12 and 17) and final assembly number (16 and
// 19).
class CommonParameterModule : public Module {
    Q_OBJECT
public:
    static constexpr int kMaxAssemblyNumber = 0xFFFFFF;

    explicit CommonParameterModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadTransferFuncClick();
    void BTN_SetTransferFuncClick();
    void BTN_ReadUnitClick();
    void BTN_SetUnitClick();
    void COMBO_UnitDropDown();
    void BTN_ReadDampClick();
    void BTN_SetDampClick();

    void BTN_ReadTAGClick();
    void BTN_SetTAGClick();
    void EDT_DescriptorChange();
    void BTN_ReadMsgClick();
    void BTN_SetMsgClick();
    void BTN_ReadAssemblyClick();
    void BTN_SetAssemblyClick();

protected:
    // Sees the unit list about to drop down.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fills the unit list when it has no items or holds another list: the 16 pressure-unit
    // names, or for an instrument whose unit is no pressure unit the units of its unit's class.
    void FillPressureUnits();

    std::vector<UnitEntry> choices_; // the units the list holds, in its order
};

} // namespace lw
