#include "RealPlatform.h"

#include "PortNames.h"
#include "PosixSerialPort.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

namespace lw {

std::unique_ptr<SerialPort> RealPlatform::MakePort()
{
    return std::make_unique<PosixSerialPort>();
}

std::vector<std::string> RealPlatform::PortCandidates()
{
    return SerialPortCandidates();
}

bool RealPlatform::ProbePort(const std::string& name)
{
    return PosixSerialPort::Probe(name);
}

std::unique_ptr<QSettings> RealPlatform::OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quorixHART6"));
}

void RealPlatform::ShowOpenFailed()
{
    QMessageBox::information(QApplication::activeWindow(), kTipsCaption, kOpenFailedText, QMessageBox::Ok);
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

} // namespace lw
