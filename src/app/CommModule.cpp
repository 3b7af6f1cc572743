#include "CommModule.h"

#include "CommandContext.h"
#include "Link.h"
#include "Platform.h"
#include "ui_THart6Com.h"

namespace lw {

namespace {
const QString kOpenCaption = QStringLiteral("Open Comm");
const QString kCloseCaption = QStringLiteral("Close Comm");
}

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
}

void CommModule::BTN_FindComClick()
{
    ctx_.DisableModules();
    ui_.COMBO_FindCom->clear();
    ui_.COMBO_FindCom->setEditText(QString());
    for (const std::string& name : platform_.PortCandidates()) {
        // The port this program holds stays out of the list and keeps its handle.
        if (port_ && name == portName_)
            continue;
        if (!platform_.ProbePort(name))
            continue;
        const QString item = QString::fromStdString(name);
        ui_.COMBO_FindCom->addItem(item);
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
    ui_.COMBO_FindCom->clear();
    ui_.COMBO_FindCom->addItem(name);
    ShowFirstPort();
}

void CommModule::ShowFirstPort()
{
    ui_.COMBO_FindCom->setCurrentIndex(0);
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
            platform_.ShowOpenFailed();
            ClosePort();
        }
        return;
    }
    ui_.BTN_OpenCom->setText(kOpenCaption);
    link_.AttachPort(nullptr);
    if (port_)
        port_->Close();
    port_.reset();
    portName_.clear();
    ui_.BTN_Connect->setEnabled(false);
    ui_.BTN_SearchAddr->setEnabled(false);
    ui_.COMBO_FindCom->setEnabled(true);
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
    port_ = platform_.MakePort();
    portName_ = name;
    if (!port_->Open(name))
        return -1;
    link_.AttachPort(port_.get());
    return 0;
}

void CommModule::ClosePort()
{
    link_.AttachPort(nullptr);
    if (port_ && port_->IsOpen()) {
        port_->SetRts(false);
        port_->Close();
    }
    port_.reset();
    portName_.clear();
}

void CommModule::ReturnToPortSearch()
{
    ClosePort();
    ui_.BTN_OpenCom->setText(kOpenCaption);
    ui_.BTN_FindCom->setEnabled(true);
}

SerialPort* CommModule::Port() const
{
    return port_.get();
}

} // namespace lw
