#include "THart6Com.h"

#include "AddressModule.h"
#include "CommModule.h"
#include "CommandContext.h"
#include "DebugPage.h"
#include "DiscoveryModule.h"
#include "Link.h"
#include "LinkSettingsPage.h"
#include "ModuleLocking.h"
#include "MonitorModule.h"
#include "Platform.h"
#include "SettingsStore.h"
#include "ui_THart6Com.h"

#include <QCloseEvent>

namespace lw {

namespace {
const QString kWidthValue = QStringLiteral("width_size");
constexpr int kDefaultWidth = 864;
}

THart6Com::THart6Com(Platform& platform, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , platform_(platform)
    , ui_(std::make_unique<Ui::THart6Com>())
    , settings_(std::make_unique<SettingsStore>(platform))
{
    // A narrow face at a fixed pixel size, so the captions fit the fixed control geometry
    // whatever the screen's dpi; CJK captions fall back to a font that has the glyphs. Set
    // before the controls exist, so styled ones (the page control's tabs) take it too.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setPixelSize(11);
    setFont(face);
    ui_->setupUi(this);

    link_ = std::make_unique<Link>(platform_.GetClock(), *this, state_);
    locking_ = std::make_unique<ModuleLocking>(*this);
    comm_ = std::make_unique<CommModule>(*ui_, platform_, *locking_, *link_, *this);
    linkSettings_ = std::make_unique<LinkSettingsPage>(*ui_, *settings_, state_, *link_);
    debugPage_ = std::make_unique<DebugPage>(*ui_);
    context_ = std::make_unique<CommandContext>(*this);
    discovery_ = std::make_unique<DiscoveryModule>(*context_);
    monitor_ = std::make_unique<MonitorModule>(*context_);
    address_ = std::make_unique<AddressModule>(*context_, *monitor_);

    FormCreate();
    // Connected only now, so restoring the edits at start writes nothing back.
    ConnectHandlers();
}

THart6Com::~THart6Com() = default;

void THart6Com::FormCreate()
{
    FillOutUnits();
    // The clock comes ready-made from the platform: nothing to calibrate here.
    linkSettings_->Restore();
    state_.WindowWidth = settings_->ReadInt(kWidthValue, kDefaultWidth);
    ApplyWindowWidth();
    InitialiseLink();
}

void THart6Com::ConnectHandlers()
{
    connect(ui_->BTN_FindCom, &QPushButton::clicked, comm_.get(), &CommModule::BTN_FindComClick);
    connect(ui_->BTN_OpenCom, &QPushButton::clicked, comm_.get(), &CommModule::BTN_OpenComClick);
    connect(ui_->ClearBtn, &QPushButton::clicked, comm_.get(), &CommModule::ClearBtnClick);
    connect(ui_->QuitBtn, &QPushButton::clicked, comm_.get(), &CommModule::QuitBtnClick);

    connect(ui_->MasterRadioGrpButtons, &QButtonGroup::idClicked, linkSettings_.get(),
        &LinkSettingsPage::MasterRadioGrpClick);
    connect(linkSettings_.get(), &LinkSettingsPage::MasterRoleChanged, this, &THart6Com::SetMasterTimers);
    connect(ui_->GapTimeEdt, &QLineEdit::textChanged, linkSettings_.get(), &LinkSettingsPage::GapTimeEdtChange);
    connect(ui_->RepeatNumEdt, &QLineEdit::textChanged, linkSettings_.get(), &LinkSettingsPage::RepeatNumEdtChange);

    connect(ui_->Button2, &QPushButton::clicked, debugPage_.get(), &DebugPage::Button2Click);
    connect(ui_->HARTEdt, &QLineEdit::textChanged, debugPage_.get(), &DebugPage::HARTEdtChange);

    connect(ui_->BTN_SearchAddr, &QPushButton::clicked, discovery_.get(), &DiscoveryModule::BTN_SearchAddrClick);
    connect(ui_->BTN_Connect, &QPushButton::clicked, discovery_.get(), &DiscoveryModule::BTN_ConnectClick);

    connect(ui_->BTN_AutoRead, &QPushButton::clicked, monitor_.get(), &MonitorModule::BTN_AutoReadClick);
    connect(ui_->BTN_StopAutoRead, &QPushButton::clicked, monitor_.get(), &MonitorModule::BTN_StopAutoReadClick);

    connect(ui_->BTN_SetAddr, &QPushButton::clicked, address_.get(), &AddressModule::BTN_SetAddrClick);
    connect(ui_->EDT_ShortAddr, &QLineEdit::textChanged, address_.get(), &AddressModule::EDT_ShortAddrChange);
    connect(ui_->BTN_Read_HARTAddr, &QPushButton::clicked, address_.get(), &AddressModule::BTN_Read_HARTAddrClick);
    connect(ui_->BTN_Set_HARTAddr, &QPushButton::clicked, address_.get(), &AddressModule::BTN_Set_HARTAddrClick);
    connect(ui_->EDT_MfrName2, &QLineEdit::textChanged, address_.get(), &AddressModule::EDT_MfrName2Change);
    connect(ui_->EDT_DeviceType2, &QLineEdit::textChanged, address_.get(), &AddressModule::EDT_DeviceType2Change);
    connect(ui_->EDT_SerialNum2, &QLineEdit::textChanged, address_.get(), &AddressModule::EDT_SerialNum2Change);
    connect(ui_->Float2Edt, &QLineEdit::textChanged, debugPage_.get(), &DebugPage::Float2EdtChange);
}

void THart6Com::FillOutUnits()
{
    for (const UnitEntry& unit : kOutUnits)
        ui_->COMBO_OutUnit->addItem(QString::fromLatin1(unit.name.data(), static_cast<qsizetype>(unit.name.size())));
    // Filling the list selects nothing: the unit shows once it has been read.
    ui_->COMBO_OutUnit->setCurrentIndex(-1);
}

void THart6Com::InitialiseLink()
{
    link_->ResetDecoder();
    SetMasterTimers();
}

void THart6Com::SetMasterTimers()
{
    link_->SetMasterTimers();
}

void THart6Com::ReleaseFrameTrace()
{
    link_->ClearFrameTrace();
}

void THart6Com::closeEvent(QCloseEvent* event)
{
    // A monitoring loop may be running underneath this event: it ends at its next step.
    closing_ = true;
    monitor_->StopAutoRead();
    ReleaseFrameTrace();
    event->accept();
}

SerialPort* THart6Com::Port() const
{
    return comm_->Port();
}

void THart6Com::Log(const std::string& line)
{
    Log(QString::fromStdString(line));
}

void THart6Com::Log(const QString& line)
{
    ui_->Memo1->appendPlainText(line);
}

bool THart6Com::AskReconnect()
{
    return platform_.AskReconnect();
}

void THart6Com::BurstModeChanged(bool on)
{
    if (ui_->BurstStatus->isChecked() != on)
        ui_->BurstStatus->setChecked(on);
    if (ui_->BTN_ExitBurst->isEnabled() != on)
        ui_->BTN_ExitBurst->setEnabled(on);
    if (ui_->BTN_EnterBurst->isEnabled() == on)
        ui_->BTN_EnterBurst->setEnabled(!on);
}

void THart6Com::DisableModules()
{
    locking_->DisableModules();
}

void THart6Com::EnableModules()
{
    locking_->EnableModules();
}

void THart6Com::HandleCommFailure()
{
    comm_->HandleCommFailure();
}

void THart6Com::UpdateAlarmCurrentVisibility()
{
    locking_->UpdateAlarmCurrentVisibility(state_.WindowWidth);
}

void THart6Com::ApplyWindowWidth()
{
    setFixedSize(state_.WindowWidth, kWindowHeight);
    UpdateAlarmCurrentVisibility();
}

void THart6Com::WriteWindowWidth(int width)
{
    settings_->WriteInt(kWidthValue, width);
}

int THart6Com::RetryCount() const
{
    return link_->RetryCount();
}

} // namespace lw
