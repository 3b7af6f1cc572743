/*
 * Builds the window's four top-level menus on a menu bar and connects "Help > About" to a dialog
 * with the program version and the Qt versions. Callers get references to the menus and add their
 * own entries to them.
 */
#include "MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QtGlobal>

namespace lw {

QString AboutText()
{
    // %1 comes from the LOOPWISE_VERSION macro, %2 is the Qt version the program was compiled
    // against, and %3 is the Qt library loaded at run time. The two Qt versions differ when a
    // newer library is installed.
    return QStringLiteral("Loopwise Tool %1\n"
                          "HART configuration and diagnostics for the 4-20 mA pressure transmitter.\n\n"
                          "Built with Qt %2, running on Qt %3.\n\n"
                          "Licence: proprietary; all rights reserved. Qt is used under the terms of the "
                          "GNU Lesser General Public License version 3.")
        .arg(QStringLiteral(LOOPWISE_VERSION), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

MainMenus BuildMainMenus(QMenuBar& bar, QWidget& window)
{
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    QMenu* view = bar.addMenu(QStringLiteral("View"));
    QMenu* tools = bar.addMenu(QStringLiteral("Tools"));
    // The object name lets code find the menu with findChild.
    tools->setObjectName(QStringLiteral("MenuTools"));
    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("ActionAbout"));
    // The window is the connection's context object, so the connection ends when the window is
    // destroyed and the captured reference is never used after that.
    QObject::connect(about, &QAction::triggered, &window,
        [&window] { QMessageBox::about(&window, QStringLiteral("About Loopwise Tool"), AboutText()); });
    // The menus belong to the bar, so these references stay valid while the bar exists.
    return { *file, *view, *tools, *help };
}

} // namespace lw
