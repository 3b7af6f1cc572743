#include "THart6Com.h"

#include "AddressModule.h"
#include "AutoReadHistory.h"
#include "BurstModule.h"
#include "CalibrationDialog.h"
#include "CommModule.h"
#include "CommandContext.h"
#include "CommonParameterModule.h"
#include "ConfigMenus.h"
#include "CurrentModule.h"
#include "DebugPage.h"
#include "DeviceStatusBar.h"
#include "DiscoveryModule.h"
#include "FormSetup.h"
#include "LineMonitor.h"
#include "Link.h"
#include "LinkSettingsPage.h"
#include "LoopTestModule.h"
#include "MainMenus.h"
#include "MonitorMenu.h"
#include "MonitorModule.h"
#include "OutModule.h"
#include "Platform.h"
#include "RangeModule.h"
#include "SensorTrimModule.h"
#include "SettingsStore.h"
#include "SpecialParameterModule.h"
#include "ui_THart6Com.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace lw {

namespace {
const QString kWidthValue = QStringLiteral("width_size");
constexpr int kDefaultWidth = 864;
// A stored width is taken only between these: from 640 the first three columns of modules
// (to x = 619) still show, and 1193, the designed width, already shows the whole panel.
constexpr int kMinWidth = 640;
constexpr int kMaxWidth = 1193;
// How long a report of a fault of the tool's own stays in the status bar.
constexpr int kReportShownMs = 15000;

// What the window does with user input while a transaction runs: clicks, keys and the wheel
// wait for its end, as they waited in the queue while the window did not look; moves, touch and
// drags are let go.
enum class WhileBusy { Pass, Hold, Drop };

WhileBusy InputWhileBusy(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return WhileBusy::Hold;
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return WhileBusy::Drop;
    default:
        return WhileBusy::Pass;
    }
}

} // namespace

// Installed on the application while the link waits: user input reaches "Stop Read" while it is
// enabled; other input is held (or let go) so no command starts inside the running one. Paint,
// timers and window-system events (the close box) pass.
class THart6Com::InputGate final : public QObject {
public:
    explicit InputGate(const QPushButton& stop)
        : stop_(stop)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const WhileBusy what = InputWhileBusy(event->type());
        // The window hands mouse and key events on to its widgets, where they are judged.
        if (what == WhileBusy::Pass || watched->isWindowType())
            return false;
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && stop_.isEnabled() && (widget == &stop_ || stop_.isAncestorOf(widget)))
            return false;
        if (what == WhileBusy::Hold)
            events_.push_back({ watched, std::unique_ptr<QEvent>(event->clone()) });
        return true;
    }

    bool Holding() const { return !events_.empty(); }
    // The held input, in the order it came; an event whose receiver has gone is left out.
    void Replay()
    {
        auto events = std::exchange(events_, {});
        for (auto& [receiver, event] : events)
            if (receiver)
                QCoreApplication::sendEvent(receiver, event.get());
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    const QPushButton& stop_;
    std::vector<Held> events_;
};

namespace {
// Counts an event loop run inside a transaction for as long as it lasts.
struct InsideTransaction {
    explicit InsideTransaction(int& depth)
        : depth_(depth)
    {
        ++depth_;
    }
    ~InsideTransaction() { --depth_; }
    InsideTransaction(const InsideTransaction&) = delete;
    InsideTransaction& operator=(const InsideTransaction&) = delete;
    int& depth_;
};
} // namespace

THart6Com::THart6Com(Platform& platform, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , platform_(platform)
    , ui_(std::make_unique<Ui::THart6Com>())
    , settings_(std::make_unique<SettingsStore>(platform))
{
    SetUpForm(*ui_, *this);
    afterTransaction_ = new QTimer(this);
    afterTransaction_->setInterval(0);
    connect(afterTransaction_, &QTimer::timeout, this, &THart6Com::AfterTransaction);
    inputGate_ = std::make_unique<InputGate>(*ui_->BTN_StopAutoRead);
    settings_->onWriteFailed = [this](const QString& line) { Log(line); };

    link_ = std::make_unique<Link>(platform_.GetClock(), *this, state_);
    lineMonitor_ = std::make_unique<LineMonitor>(
        link_->Receiver().Trace(), [this] { return link_->NowMs(); }, this);
    context_ = std::make_unique<CommandContext>(*this, *ui_, *link_, state_, *this);
    comm_ = &Add<CommModule>(*context_, platform_, *this);
    linkSettings_ = &Add<LinkSettingsPage>(*context_, *settings_);
    Add<DebugPage>(*context_);
    Add<DiscoveryModule>(*context_);
    monitor_ = &Add<MonitorModule>(*context_);
    Add<AddressModule>(*context_);
    // Configuration (commands/).
    Add<RangeModule>(*context_);
    Add<SensorTrimModule>(*context_);
    Add<LoopTestModule>(*context_);
    Add<CommonParameterModule>(*context_);
    // The transmitter's own parameters (device/).
    Add<SpecialParameterModule>(*context_);
    Add<CurrentModule>(*context_);
    Add<OutModule>(*context_);
    Add<BurstModule>(*context_);
    history_ = std::make_unique<AutoReadHistory>(*context_, *this);
    InstallBars();

    FormCreate();
    // Connected only now, so restoring the edits at start writes nothing back.
    for (const auto& module : modules_)
        module->Connect();
}

THart6Com::~THart6Com()
{
    delete configMenus_;
}

template <class T, class... Args> T& THart6Com::Add(Args&&... args)
{
    auto module = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *module;
    modules_.push_back(std::move(module));
    return added;
}

void THart6Com::InstallBars()
{
    // The panel keeps its own geometry inside a client area between the bars.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    ui_->Panel2->setParent(client);
    ui_->Panel2->show();
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    const MainMenus menus = BuildMainMenus(*bar, *this);
    AddMonitorMenu(menus.view, *lineMonitor_);
    AddTrendMenus(menus.file, menus.view, *history_);
    // The menus' tools run commands of their own; a link that gave up in the middle takes the
    // same path as after a failed command of the window.
    const auto afterLinkFailure = [this] {
        if (!state_.Connected)
            context_->HandleCommFailure();
    };
    AddCalibrationMenu(menus.tools, *this, [this, afterLinkFailure] {
        return CalibrationDialog::Services { context_->Session(),
            [this] {
                if (!state_.Connected)
                    return QStringLiteral("No instrument on line: connect to it first.");
                return context_->Steps().AutoReadActive() ? QStringLiteral("Stop Auto Read first.") : QString();
            },
            [this] { return platform_.OpenSettings(); }, [this](const QString& line) { Log(line); }, afterLinkFailure };
    });
    // The configuration file, the write journal and the log with times join File.
    configMenus_ = new ConfigMenus(menus.file,
        { *this, context_->Session(), state_, *ui_->Memo1, [this] { return context_->Steps().AutoReadActive(); },
            platform_.WriteJournalPath(), afterLinkFailure,
            [this](const QString& line) {
                Log(line);
                history_->StatusBar().showMessage(line, kReportShownMs);
            } });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
    layout->addWidget(client, 1);
    layout->addWidget(&history_->StatusBar());
    barsHeight_ = bar->sizeHint().height() + history_->StatusBar().sizeHint().height();
}

void THart6Com::FormCreate()
{
    FillOutUnits();
    // The clock comes ready-made from the platform: nothing to calibrate here.
    linkSettings_->Restore();
    state_.WindowWidth = settings_->ReadInt(kWidthValue, kDefaultWidth);
    if (state_.WindowWidth < kMinWidth || state_.WindowWidth > kMaxWidth) {
        Log(QStringLiteral("Stored window width %1 is out of range (%2 to %3); %4 is used.")
                .arg(state_.WindowWidth)
                .arg(kMinWidth)
                .arg(kMaxWidth)
                .arg(kDefaultWidth));
        state_.WindowWidth = kDefaultWidth;
    }
    ApplyWindowWidth();
    InitialiseLink();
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
    link_->SetMasterTimers();
}

void THart6Com::closeEvent(QCloseEvent* event)
{
    // Inside a transaction nothing may be sent (the output's release) and the link may not be
    // left: the close waits for the transaction's end.
    if (insideTransaction_ > 0) {
        closeAsked_ = true;
        event->ignore();
        return;
    }
    // An output this tool fixed is offered back to the process first; when that fails the
    // window stays, with the reason in the log.
    if (!closing_ && !context_->Steps().ReleaseFixedOutput()) {
        event->ignore();
        return;
    }
    // A monitoring loop may be running underneath this event: it ends at its next step.
    closing_ = true;
    context_->Steps().StopAutoRead();
    // The frame trace goes with the window.
    link_->ClearFrameTrace();
    event->accept();
}

void THart6Com::AfterTransaction()
{
    afterTransaction_->stop();
    if (insideTransaction_ > 0)
        return; // started again when that event loop is left
    inputGate_->Replay();
    if (std::exchange(closeAsked_, false))
        close();
}

void THart6Com::KeepResponsive()
{
    // Not inside an event loop this window already runs for the link.
    if (insideTransaction_ > 0)
        return;
    {
        const InsideTransaction inside(insideTransaction_);
        QCoreApplication::instance()->installEventFilter(inputGate_.get());
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::instance()->removeEventFilter(inputGate_.get());
    }
    ResumeAfterTransaction();
}

void THart6Com::ResumeAfterTransaction()
{
    // The timer fires in the next event loop: one of the link's (it stops again) or the first
    // one after the transaction.
    if (insideTransaction_ == 0 && (closeAsked_ || inputGate_->Holding()))
        afterTransaction_->start();
}

void THart6Com::OfferPort(const QString& name)
{
    comm_->OfferPort(name);
}

SerialPort* THart6Com::Port() const
{
    return comm_->Port();
}

void THart6Com::Log(const std::string& line)
{
    context_->Log(line);
}

void THart6Com::Log(const QString& line)
{
    context_->Log(line);
}

bool THart6Com::AskReconnect()
{
    // The question's own event loop runs inside the transaction that failed.
    bool yes = false;
    {
        const InsideTransaction inside(insideTransaction_);
        yes = platform_.AskReconnect();
    }
    ResumeAfterTransaction();
    return yes;
}

bool THart6Com::ReopenPort()
{
    // Inside the transaction too; a failure to open is shown in a dialog of its own.
    bool open = false;
    {
        const InsideTransaction inside(insideTransaction_);
        open = comm_->ReopenPort();
    }
    ResumeAfterTransaction();
    return open;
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

void THart6Com::DeviceStatusReceived(std::uint8_t status)
{
    history_->DeviceStatusReceived(status);
}

void THart6Com::ApplyWindowWidth()
{
    setFixedSize(state_.WindowWidth, kWindowHeight + barsHeight_);
    // The bars and the client area take their places now, shown or not.
    layout()->activate();
    history_->StatusBar().layout()->activate();
    context_->Locking().UpdateAlarmCurrentVisibility(state_.WindowWidth);
}

void THart6Com::WriteWindowWidth(int width)
{
    settings_->WriteInt(kWidthValue, width);
}

void THart6Com::ReturnToPortSearch()
{
    comm_->ReturnToPortSearch();
    NoInstrumentOnLine();
}

void THart6Com::NoInstrumentOnLine()
{
    history_->StatusBar().ShowNoInstrument();
}

bool THart6Com::AskReturnToProcess(float fixedMa)
{
    return platform_.AskReturnToProcess(fixedMa);
}

void THart6Com::Wait(double ms)
{
    platform_.Wait(ms);
}

void THart6Com::ShowConversionError(const QString& message)
{
    platform_.ShowConversionError(message);
}

int THart6Com::RetryCount() const
{
    return link_->RetryCount();
}

} // namespace lw
