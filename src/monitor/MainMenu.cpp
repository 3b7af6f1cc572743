/*
 * Builds the About text and adds a View menu and a Help menu to the given menu bar. View > Line
 * Monitor, also Ctrl+L, calls ShowMonitor on the given monitor. Help > About shows the text in a
 * message box over the given window.
 */
#include "MainMenu.h"

#include "LineMonitor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QtGlobal>

namespace lw {

QString AboutText()
{
    // Gives both the Qt version built against and the one loaded at run time, since they can
    // differ.
    return QStringLiteral("Loopwise Tool %1\n"
                          "HART configuration and diagnostics for the 4-20 mA pressure transmitter.\n\n"
                          "Built with Qt %2, running on Qt %3.\n\n"
                          "Licence: proprietary; all rights reserved. Qt is used under the terms of the "
                          "GNU Lesser General Public License version 3.")
        .arg(QStringLiteral(LOOPWISE_VERSION), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

void AddMonitorMenus(QMenuBar& bar, QWidget& window, LineMonitor& monitor)
{
    QMenu* view = bar.addMenu(QStringLiteral("View"));
    QAction* lineMonitor = view->addAction(QStringLiteral("Line Monitor"));
    lineMonitor->setObjectName(QStringLiteral("ActionLineMonitor"));
    lineMonitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QObject::connect(lineMonitor, &QAction::triggered, &monitor, &LineMonitor::ShowMonitor);
    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("ActionAbout"));
    // The lambda holds window by reference. With window as the connection's context, Qt drops the
    // connection when window is destroyed.
    QObject::connect(about, &QAction::triggered, &window,
        [&window] { QMessageBox::about(&window, QStringLiteral("About Loopwise Tool"), AboutText()); });
}

} // namespace lw
