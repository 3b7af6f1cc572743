#include "RealPlatform.h"

#include "PortDiscovery.h"
#include "PortFactory.h"
#include "PosixSerialPort.h"
#include "WriteJournal.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <cerrno>

namespace lw {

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
    switch (PosixSerialPort::ProbeError(name)) {
    case 0:
        return PortProbe::Opens;
    case EBUSY:
    case EWOULDBLOCK:
        return PortProbe::Busy;
    default:
        return PortProbe::Fails;
    }
}

std::unique_ptr<QSettings> RealPlatform::OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quorixHART6"));
}

void RealPlatform::ShowOpenFailed(const QString& reason)
{
    QMessageBox box(
        QMessageBox::Information, kTipsCaption, kOpenFailedText, QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(reason);
    box.exec();
}

bool RealPlatform::AskReconnect()
{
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
