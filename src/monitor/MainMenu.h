#pragma once

#include <QString>

class QMenuBar;
class QWidget;

namespace lw {

class LineMonitor;

// The text of "Help > About": program version, Qt version, licence.
QString AboutText();

// Adds "View > Line Monitor" (Ctrl+L) and "Help > About" to the window's menu bar.
void AddMonitorMenus(QMenuBar& bar, QWidget& window, LineMonitor& monitor);

} // namespace lw
