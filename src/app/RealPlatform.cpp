/*
 * Provides the running program's platform. Each call either hands off to the port, discovery, file
 * and journal helpers or shows a modal message box parented to the active window. This file also
 * defines the base Platform::Wait shared by every platform.
 */
#include "RealPlatform.h"

#include "FileCalls.h"
#include "PortDiscovery.h"
#include "PortFactory.h"
#include "WriteJournal.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <cmath>

#include <cerrno>

namespace lw {

void Platform::Wait(double ms)
{
    // Written as !(ms > 0) so that zero, negative values and NaN all return at once.
    if (!(ms > 0))
        return;
    // Asleep in an event loop of its own until the timer: clicks are handled meanwhile.
    QEventLoop loop;
    // Rounded up so a fractional wait still waits: 0.4 ms becomes 1 ms, not 0.
    QTimer::singleShot(static_cast<int>(std::ceil(ms)), &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<SerialPort> RealPlatform::MakePort(const std::string& name)
{
    return MakePortFor(name, clock_);
}

std::vector<PortCandidate> RealPlatform::PortCandidates()
{
    return SerialPortCandidates();
}

PortProbe RealPlatform::ProbePort(const std::string& name)
{
    // Maps the discovery helper's result onto PortProbe. Any result other than Opens or Busy
    // counts as Fails.
    switch (ProbeSerialPort(name)) {
    case PortProbeResult::Opens:
        return PortProbe::Opens;
    case PortProbeResult::Busy:
        return PortProbe::Busy;
    default:
        return PortProbe::Fails;
    }
}

std::unique_ptr<QSettings> RealPlatform::OpenSettings()
{
#ifdef _WIN32
    // Beside the write journal, in %LOCALAPPDATA%\loopwise-tool (not roamed with the profile).
    return std::make_unique<QSettings>(
        QString::fromStdString(files::ProgramDataPath("quorixHART6.ini")), QSettings::IniFormat);
#else
    // On other systems, Qt's per-user INI location for the name "quorixHART6" is used.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quorixHART6"));
#endif
}

void RealPlatform::ShowOpenFailed(const QString& reason)
{
    QMessageBox box(
        QMessageBox::Information, kTipsCaption, kOpenFailedText, QMessageBox::Ok, QApplication::activeWindow());
    // The reason appears as smaller text under the fixed open-failed message.
    box.setInformativeText(reason);
    box.exec();
}

bool RealPlatform::AskReconnect()
{
    // Yes is also the default button, so pressing Enter answers Yes.
    return QMessageBox::question(QApplication::activeWindow(), kTipsCaption, kReconnectText,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void RealPlatform::ShowConversionError(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

bool RealPlatform::AskReturnToProcess(float fixedMa)
{
    return QMessageBox::question(QApplication::activeWindow(), kTipsCaption, ReturnToProcessText(fixedMa),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

std::string RealPlatform::WriteJournalPath()
{
    return WriteJournal::DefaultPath();
}

} // namespace lw
