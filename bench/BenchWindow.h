#pragma once

#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QComboBox>

// Brings the window on line with the one simulator the port search finds, as a user does:
// "Search Comm", "Open Comm", "Search Addr.". Nothing on success, else what went wrong.
inline const char* BringOnLine(lw::THart6Com& window)
{
    Ui::THart6Com& ui = window.Form();
    ui.BTN_FindCom->click();
    if (ui.COMBO_FindCom->count() != 1)
        return "the port search did not find the simulator";
    ui.BTN_OpenCom->click();
    ui.BTN_SearchAddr->click();
    if (!window.State().Connected)
        return "no instrument found";
    return nullptr;
}
