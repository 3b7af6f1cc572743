#include "CommModule.h"

#include "CommandContext.h"
#include "InstrumentSession.h"
#include "Platform.h"
#include "WindowServices.h"
#include "ui_THart6Com.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <iostream>

namespace lw {

namespace {
const QString kOpenCaption = QStringLiteral("Open Comm");
const QString kCloseCaption = QStringLiteral("Close Comm");

bool IsNamed(const PortCandidate& candidate, const std::string& name)
{
    return candidate.name == name
        || std::find(candidate.aliases.begin(), candidate.aliases.end(), name) != candidate.aliases.end();
}

// A port given at start is probed first, under the name it was given, so a new search keeps
// it chosen while it is there; the same device found under another name is not probed twice.
std::vector<PortCandidate> WithOfferedPortFirst(std::vector<PortCandidate> candidates, const std::string& offered)
{
    if (offered.empty())
        return candidates;
    PortCandidate first { offered, {}, {} };
    const auto same = std::find_if(
        candidates.begin(), candidates.end(), [&](const PortCandidate& c) { return IsNamed(c, offered); });
    if (same != candidates.end()) {
        first.description = same->description;
        first.aliases = same->aliases;
        if (same->name != offered)
            first.aliases.push_back(same->name);
        candidates.erase(same);
    }
    candidates.insert(candidates.begin(), std::move(first));
    return candidates;
}
} // namespace

CommModule::CommModule(CommandContext& ctx, Platform& platform, QWidget& window)
    : Module(ctx)
    , platform_(platform)
    , window_(window)
{
}

CommModule::~CommModule()
{
    ClosePort();
}

void CommModule::Connect()
{
    connect(ui_.BTN_FindCom, &QPushButton::clicked, this, &CommModule::BTN_FindComClick);
    connect(ui_.BTN_OpenCom, &QPushButton::clicked, this, &CommModule::BTN_OpenComClick);
    connect(ui_.ClearBtn, &QPushButton::clicked, this, &CommModule::ClearBtnClick);
    connect(ui_.QuitBtn, &QPushButton::clicked, this, &CommModule::QuitBtnClick);
    connect(ui_.COMBO_FindCom, &QComboBox::currentTextChanged, this, &CommModule::DescribeShownPort);
}

void CommModule::BTN_FindComClick()
{
    ctx_.DisableModules();
    ui_.COMBO_FindCom->clear();
    ui_.COMBO_FindCom->setEditText(QString());
    for (const PortCandidate& candidate : WithOfferedPortFirst(platform_.PortCandidates(), offeredPort_)) {
        // The port this program holds stays out of the list and keeps its handle.
        if (port_ && IsNamed(candidate, portName_))
            continue;
        const PortProbe probe = platform_.ProbePort(candidate.name);
        if (probe == PortProbe::Busy)
            ctx_.Log(candidate.name + " left out: " + kPortBusyReason);
        if (probe != PortProbe::Opens)
            continue;
        const QString item = QString::fromStdString(candidate.name);
        ui_.COMBO_FindCom->addItem(item);
        ui_.COMBO_FindCom->setItemData(
            ui_.COMBO_FindCom->count() - 1, QString::fromStdString(candidate.description), Qt::ToolTipRole);
        if (ui_.COMBO_FindCom->currentText().isEmpty())
            ui_.COMBO_FindCom->setEditText(item);
    }
    ui_.BTN_FindCom->setEnabled(true);
    if (ui_.COMBO_FindCom->currentText().isEmpty()) {
        ui_.BTN_OpenCom->setEnabled(false);
        return;
    }
    ShowFirstPort();
}

void CommModule::OfferPort(const QString& name)
{
    offeredPort_ = name.toStdString();
    ui_.COMBO_FindCom->clear();
    ui_.COMBO_FindCom->addItem(name);
    ShowFirstPort();
}

void CommModule::DescribeShownPort()
{
    const int index = ui_.COMBO_FindCom->findText(ui_.COMBO_FindCom->currentText());
    ui_.COMBO_FindCom->setToolTip(
        index < 0 ? QString() : ui_.COMBO_FindCom->itemData(index, Qt::ToolTipRole).toString());
}

void CommModule::ShowFirstPort()
{
    ui_.COMBO_FindCom->setCurrentIndex(0);
    DescribeShownPort();
    ui_.BTN_OpenCom->setEnabled(true);
    ui_.COMBO_FindCom->setEnabled(true);
}

void CommModule::BTN_OpenComClick()
{
    if (ui_.BTN_OpenCom->text() == kOpenCaption) {
        if (OpenPort(ui_.COMBO_FindCom->currentText().toStdString()) == 0) {
            ui_.BTN_OpenCom->setText(kCloseCaption);
            ui_.BTN_Connect->setEnabled(true);
            ui_.BTN_SearchAddr->setEnabled(true);
        } else {
            const std::string reason = ReportOpenFailure();
            platform_.ShowOpenFailed(QString::fromStdString(reason));
            ClosePort();
        }
        return;
    }
    // An output this tool fixed is offered back to the process before the port goes; a link
    // that failed on the way has already closed it.
    const bool portHeld = port_ != nullptr;
    ctx_.Steps().ReleaseFixedOutput();
    if (portHeld && !port_)
        return;
    ctx_.Window().NoInstrumentOnLine();
    ui_.BTN_OpenCom->setText(kOpenCaption);
    closedByUser_ = true;
    session_.DetachPort();
    if (port_)
        port_->Close();
    port_.reset();
    portName_.clear();
    ui_.BTN_Connect->setEnabled(false);
    ui_.BTN_SearchAddr->setEnabled(false);
    ui_.COMBO_FindCom->setEnabled(true);
}

std::string CommModule::ReportOpenFailure()
{
    std::string line = "Cannot open " + portName_;
    if (const std::string reason = port_ ? port_->OpenError() : std::string(); !reason.empty())
        line += ": " + reason;
    ctx_.Log(line);
    std::cerr << "loopwise-tool: " << line << std::endl;
    return line;
}

void CommModule::ClearBtnClick()
{
    ctx_.Memo().Clear();
}

void CommModule::QuitBtnClick()
{
    window_.close();
}

int CommModule::OpenPort(const std::string& name)
{
    // The name goes to the device exactly as typed: long device paths are common here.
    port_ = platform_.MakePort(name);
    portName_ = name;
    // A HART-IP session opens in the role chosen; it takes the reply time-out of the settings,
    // a change while it is open included. Its events come from the port's keeper too, which
    // keeps it alive between transactions: they reach the log and the trace on this thread.
    PortOptions options;
    options.primaryMaster = ctx_.State().PrimaryMaster;
    options.replyTimeoutMs = [this] { return static_cast<double>(ctx_.State().IpReplyTimeoutMs); };
    options.log = [this](const std::string& line) { OnWindowThread([this, line] { ctx_.Log(line); }); };
    options.sessionMessages = [this](std::span<const std::uint8_t> message) {
        TraceEntry entry;
        entry.kind = TraceKind::Session;
        entry.bytes.assign(message.begin(), message.end());
        entry.byteCount = static_cast<std::int32_t>(message.size());
        entry.startMs = entry.endMs = session_.NowMs();
        OnWindowThread([this, entry = std::move(entry)]() mutable { session_.Trace().Add(std::move(entry)); });
    };
    if (!session_.OpenPort(*port_, name, options))
        return -1;
    closedByUser_ = false;
    return 0;
}

void CommModule::ClosePort()
{
    session_.DetachPort();
    if (port_ && port_->IsOpen()) {
        port_->SetRts(false);
        port_->Close();
    }
    port_.reset();
    portName_.clear();
}

void CommModule::ReturnToPortSearch()
{
    if (closedByUser_ && !port_) {
        // Nothing could be sent: the port controls are left for the port chosen, and the
        // module controls, locked by the failure path, wait for a connection.
        ctx_.Log("No port open: nothing was sent. Press \"Open Comm\", then \"Loopwise\" or \"Search Addr.\"");
        ui_.BTN_OpenCom->setText(kOpenCaption);
        ui_.BTN_OpenCom->setEnabled(!ui_.COMBO_FindCom->currentText().isEmpty());
        ui_.COMBO_FindCom->setEnabled(true);
        ui_.BTN_FindCom->setEnabled(true);
        return;
    }
    ClosePort();
    ui_.BTN_OpenCom->setText(kOpenCaption);
    ui_.BTN_FindCom->setEnabled(true);
}

bool CommModule::ReopenPort()
{
    const std::string name = portName_;
    ClosePort();
    if (OpenPort(name) == 0) {
        ctx_.Log("Port " + name + " opened again");
        return true;
    }
    ReportOpenFailure();
    ClosePort();
    return false;
}

void CommModule::OnWindowThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

SerialPort* CommModule::Port() const
{
    return port_.get();
}

} // namespace lw
