#pragma once

#include <QString>

class QMenuBar;
class QWidget;

namespace lw {

class LineMonitor;

// The text of "Help > About": program version, Qt version, licence.
QString AboutText();

// Puts a menu bar above the window's panel: "View > Line Monitor" (Ctrl+L) and
// "Help > About". The panel moves, whole and unchanged, into a client area below the bar.
QMenuBar* InstallMenuBar(QWidget& window, QWidget& panel, LineMonitor& monitor);

} // namespace lw
