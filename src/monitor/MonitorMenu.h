#pragma once

class QMenu;

namespace lw {

class LineMonitor;

// Adds "Line Monitor" (Ctrl+L) to the window's View menu.
void AddMonitorMenu(QMenu& view, LineMonitor& monitor);

} // namespace lw
