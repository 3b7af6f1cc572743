/*
 * Shows the field-device status byte of each reply on a status-bar button and the recording state
 * in a label, and on a click reads command 48 through the command context and logs its data bytes.
 * ShowDeviceStatus and ShowNoInstrument share the cached status_: the first skips the redraw when
 * the byte repeats, the second clears it so the next reply always redraws. ReadAdditionalStatus
 * acts only when that cached byte has the more-status bit set and the context reports a
 * connection.
 */
#include "DeviceStatusBar.h"

#include "CommandContext.h"
#include "CommandRun.h"
#include "ConnectionState.h"
#include "DeviceStatus.h"
#include "Format.h"
#include "InstrumentSession.h"

#include <QLabel>
#include <QToolButton>

namespace lw {

namespace {

// Passes the view's length along with its data, so the view need not end in a null byte.
QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

const QString kNoInstrument = QStringLiteral("No instrument on line");

// All eight flags, the set ones marked.
QString StatusToolTip(std::optional<std::uint8_t> status)
{
    // With no status the tip opens with the no-instrument text and every flag is listed unticked;
    // a status of 0x41 opens with "Device status 0x41".
    QString tip = status ? QString::asprintf("Device status 0x%02X", static_cast<unsigned>(*status)) : kNoInstrument;
    for (const DeviceStatusFlag& flag : kDeviceStatusFlags) {
        const bool set = status && (*status & flag.mask) != 0;
        tip += QStringLiteral("\n%1 %2").arg(set ? QStringLiteral("[x]") : QStringLiteral("[ ]"), Latin1(flag.name));
    }
    if (status && (*status & kMoreStatusAvailable) != 0)
        tip += QStringLiteral("\nClick to read the additional device status.");
    return tip;
}

} // namespace

DeviceStatusBar::DeviceStatusBar(CommandContext& ctx, QWidget* parent)
    : QStatusBar(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    recording_ = new QLabel(this);
    recording_->setObjectName(QStringLiteral("RecordingStatus"));
    addWidget(recording_, 1);
    indicator_ = new QToolButton(this);
    indicator_->setObjectName(QStringLiteral("DeviceStatusIndicator"));
    indicator_->setAutoRaise(true);
    addPermanentWidget(indicator_);
    connect(indicator_, &QToolButton::clicked, this, &DeviceStatusBar::ReadAdditionalStatus);
    ShowNoInstrument();
}

void DeviceStatusBar::ShowDeviceStatus(std::uint8_t status)
{
    // A repeated byte returns here, so a run of equal replies costs no text, tooltip or font
    // update.
    if (status_ == status)
        return;
    status_ = status;
    indicator_->setText(Latin1(DeviceStatusText(status)));
    indicator_->setToolTip(StatusToolTip(status));
    // A fault reads at a glance: anything but "Device OK" in bold.
    QFont font = indicator_->font();
    font.setBold(status != 0);
    indicator_->setFont(font);
}

void DeviceStatusBar::ShowNoInstrument()
{
    // Forgetting the status makes the next reply show its own, the same as before or not.
    status_.reset();
    indicator_->setText(kNoInstrument);
    indicator_->setToolTip(StatusToolTip(std::nullopt));
    QFont font = indicator_->font();
    font.setBold(false);
    indicator_->setFont(font);
}

void DeviceStatusBar::ShowRecording(const QString& text)
{
    recording_->setText(text);
}

void DeviceStatusBar::ReadAdditionalStatus()
{
    // Without a cached status, or with the more-status bit clear, a click does nothing.
    if (!status_ || (*status_ & kMoreStatusAvailable) == 0)
        return;
    if (!ctx_.State().Connected) {
        ctx_.Log("Additional device status: the instrument is not connected.");
        return;
    }
    const auto reply = ctx_.Run(48);
    if (!reply)
        return; // the failure path has run
    // Any nonzero result from ReportOutcome ends here without logging the payload.
    if (ctx_.ReportOutcome(*reply, 48, "") != 0)
        return;
    // Every data byte after the two status bytes, as the instrument's own status words.
    const auto payload = ReplyPayload(ctx_.Session().LastReply());
    std::string line = "Additional device status:";
    // Data bytes 01 and A0 give the line "Additional device status: 01 A0".
    for (const std::uint8_t b : ReplyData(payload))
        line += Format(" %02X", unsigned { b });
    ctx_.Log(line);
}

} // namespace lw
