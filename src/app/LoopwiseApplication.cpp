#include "LoopwiseApplication.h"

#include <QMessageBox>

#include <clocale>
#include <exception>

namespace lw {

LoopwiseApplication::LoopwiseApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , reporter_([](const QString& message) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
    })
{
    setApplicationName(QStringLiteral("Loopwise Tool"));
    // Lets the desktop match the window to the installed menu entry and its icon.
    setDesktopFileName(QStringLiteral("org.loopwise.LoopwiseTool"));
    // The toolkit adopts the user's locale; numbers shown and typed keep the decimal point,
    // so what is displayed can be written back as it stands.
    std::setlocale(LC_NUMERIC, "C");
}

bool LoopwiseApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reporter_(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Any other thrown object is reported with an empty message.
        reporter_(QString());
    }
    return false;
}

} // namespace lw
