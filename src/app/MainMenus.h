#pragma once

#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace lw {

// The window's menus, in the bar's order; each feature adds its entries to them.
struct MainMenus {
    QMenu& file;
    QMenu& view;
    QMenu& tools;
    QMenu& help;
};

// The text of "Help > About": program version, Qt version, licence.
QString AboutText();

// File, View, Tools and Help on the bar, with "Help > About" already in place.
MainMenus BuildMainMenus(QMenuBar& bar, QWidget& window);

} // namespace lw
