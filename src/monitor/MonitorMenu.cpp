/*
 * Adds a View menu action named ActionLineMonitor, bound to Ctrl+L, whose trigger calls
 * LineMonitor::ShowMonitor on the given monitor.
 */
#include "MonitorMenu.h"

#include "LineMonitor.h"

#include <QAction>
#include <QMenu>

namespace lw {

void AddMonitorMenu(QMenu& view, LineMonitor& monitor)
{
    QAction* lineMonitor = view.addAction(QStringLiteral("Line Monitor"));
    lineMonitor->setObjectName(QStringLiteral("ActionLineMonitor"));
    lineMonitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QObject::connect(lineMonitor, &QAction::triggered, &monitor, &LineMonitor::ShowMonitor);
}

} // namespace lw
