#include "LineMonitor.h"

#include "CaptureExport.h"
#include "Link.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace lw {

void TraceFilter::SetCommand(int command)
{
    command_ = command;
    invalidateRowsFilter();
}

void TraceFilter::SetKind(std::optional<TraceKind> kind)
{
    kind_ = kind;
    invalidateRowsFilter();
}

bool TraceFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const TraceRow& row = static_cast<const TraceModel*>(sourceModel())->Row(sourceRow).row;
    if (row.cleared)
        return true;
    if (kind_ && row.kind != *kind_)
        return false;
    return command_ < 0 || row.command == command_;
}

namespace {
constexpr int kShownSyncIntervalMs = 500;
constexpr int kRowHeight = 18;
// Starting widths of the columns, in the order of TraceRow's columns.
constexpr int kColumnWidths[TraceRow::kColumnCount]
    = { 70, 85, 110, 50, 75, 75, 45, 110, 280, 75, 150, 150, 260, 75, 150 };
} // namespace

LineMonitor::LineMonitor(Link& link, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window)
    , link_(link)
    , mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("LineMonitor"));
    setWindowTitle(QStringLiteral("Line Monitor"));
    resize(1100, 480);

    filter_.setSourceModel(&model_);
    syncTimer_.setSingleShot(true);
    connect(&syncTimer_, &QTimer::timeout, this, &LineMonitor::Sync);

    commandFilter_ = new QComboBox(this);
    commandFilter_->setObjectName(QStringLiteral("CommandFilter"));
    commandFilter_->addItem(QStringLiteral("All commands"), -1);
    commandFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(commandFilter_, &QComboBox::currentIndexChanged, this,
        [this] { filter_.SetCommand(commandFilter_->currentData().toInt()); });

    directionFilter_ = new QComboBox(this);
    directionFilter_->setObjectName(QStringLiteral("DirectionFilter"));
    directionFilter_->addItem(QStringLiteral("All directions"), -1);
    directionFilter_->addItem(QStringLiteral("Requests sent"), static_cast<int>(TraceKind::Request));
    directionFilter_->addItem(QStringLiteral("Frames received"), static_cast<int>(TraceKind::Reception));
    directionFilter_->addItem(QStringLiteral("Reply time-outs"), static_cast<int>(TraceKind::Timeout));
    connect(directionFilter_, &QComboBox::currentIndexChanged, this, [this] {
        const int kind = directionFilter_->currentData().toInt();
        filter_.SetKind(kind < 0 ? std::nullopt : std::optional(static_cast<TraceKind>(kind)));
    });

    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    pauseButton_->setCheckable(true);
    connect(pauseButton_, &QPushButton::toggled, this, &LineMonitor::SetPaused);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    connect(clear, &QPushButton::clicked, this, &LineMonitor::ClearView);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("CopyButton"));
    connect(copy, &QPushButton::clicked, this, &LineMonitor::CopySelection);
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("ExportCsvButton"));
    connect(csv, &QPushButton::clicked, this,
        [this] { ExportTo(QStringLiteral("Export CSV"), QStringLiteral("CSV files (*.csv)"), false); });
    auto* capture = new QPushButton(QStringLiteral("Export Capture..."), this);
    capture->setObjectName(QStringLiteral("ExportCaptureButton"));
    connect(capture, &QPushButton::clicked, this,
        [this] { ExportTo(QStringLiteral("Export Capture"), QStringLiteral("Capture files (*.pcap)"), true); });

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("TraceTable"));
    table_->setModel(&filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < TraceRow::kColumnCount; ++c)
        table_->setColumnWidth(c, kColumnWidths[c]);
    auto* copyKey = new QShortcut(QKeySequence::Copy, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &LineMonitor::CopySelection);

    // New rows keep the view at the bottom when it was there, and leave it alone otherwise.
    auto* bar = table_->verticalScrollBar();
    auto atBottom = std::make_shared<bool>(true);
    connect(&filter_, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [bar, atBottom] { *atBottom = bar->value() == bar->maximum(); });
    connect(&filter_, &QAbstractItemModel::rowsInserted, this, [this, atBottom] {
        if (*atBottom)
            table_->scrollToBottom();
    });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLine"));

    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("Command"), this));
    tools->addWidget(commandFilter_);
    tools->addWidget(new QLabel(QStringLiteral("Direction"), this));
    tools->addWidget(directionFilter_);
    tools->addWidget(pauseButton_);
    tools->addWidget(clear);
    tools->addWidget(copy);
    tools->addWidget(csv);
    tools->addWidget(capture);
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(table_);
    layout->addWidget(status_);

    FrameTrace& trace = link_.Receiver().Trace();
    // Until the first search or connect, the trace began with the window.
    originMs_ = link_.NowMs();
    nextIndex_ = trace.Added() - trace.Size();
    trace.SetObserver(this);
    Sync();
    if (mainWindow_ != nullptr)
        mainWindow_->installEventFilter(this);
}

bool LineMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Once the main window has accepted its close, the monitor goes too: the program ends
    // with its main window.
    if (watched == mainWindow_ && event->type() == QEvent::Close)
        QTimer::singleShot(0, this, [this] {
            if (!mainWindow_->isVisible())
                close();
        });
    return QWidget::eventFilter(watched, event);
}

LineMonitor::~LineMonitor()
{
    link_.Receiver().Trace().SetObserver(nullptr);
}

void LineMonitor::ShowMonitor()
{
    Sync();
    show();
    raise();
    activateWindow();
}

void LineMonitor::EntryAdded()
{
    // Shown, the table takes in new rows twice a second: each take-in repaints it, and more
    // often would cost the monitoring loop CPU time without anyone reading faster. Hidden,
    // rows come in at once, so exports and a later look find them.
    if (!syncTimer_.isActive())
        syncTimer_.start(isVisible() ? kShownSyncIntervalMs : 0);
}

void LineMonitor::AboutToClear()
{
    Sync();
    const double now = link_.NowMs();
    MonitorRow mark;
    mark.row = TraceClearedRow(now - originMs_);
    std::vector<MonitorRow> rows;
    rows.push_back(std::move(mark));
    Deliver(std::move(rows));
    originMs_ = now;
    previousEndMs_.reset();
}

void LineMonitor::Sync()
{
    syncTimer_.stop();
    const FrameTrace& trace = link_.Trace();
    const std::uint64_t first = trace.Added() - trace.Size();
    if (nextIndex_ < first) {
        lost_ += first - nextIndex_;
        nextIndex_ = first;
    }
    std::vector<MonitorRow> rows;
    rows.reserve(static_cast<std::size_t>(trace.Added() - nextIndex_));
    for (; nextIndex_ < trace.Added(); ++nextIndex_) {
        const TraceEntry& entry = trace.Entries()[static_cast<std::size_t>(nextIndex_ - first)];
        TraceEntry previous;
        previous.endMs = previousEndMs_.value_or(0);
        MonitorRow row { DecodeTraceEntry(entry, originMs_, previousEndMs_ ? &previous : nullptr), entry };
        previousEndMs_ = entry.endMs;
        NoteCommand(row.row.command);
        rows.push_back(std::move(row));
    }
    Deliver(std::move(rows));
}

void LineMonitor::Deliver(std::vector<MonitorRow> rows)
{
    if (rows.empty())
        return;
    if (!paused_) {
        model_.Append(std::move(rows));
        return;
    }
    for (MonitorRow& row : rows)
        pending_.push_back(std::move(row));
    if (pending_.size() > TraceModel::kCapacity)
        pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(TraceModel::kCapacity));
    SetStatus(QStringLiteral("Paused: %1 new rows waiting").arg(pending_.size()));
}

void LineMonitor::SetPaused(bool paused)
{
    if (pauseButton_->isChecked() != paused)
        pauseButton_->setChecked(paused); // comes back here through the toggle
    if (paused_ == paused)
        return;
    paused_ = paused;
    pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (paused) {
        SetStatus(QStringLiteral("Paused"));
        return;
    }
    Sync();
    model_.Append(std::move(pending_));
    pending_.clear();
    SetStatus(QString());
}

void LineMonitor::ClearView()
{
    Sync(); // what came so far is cleared too, not shown later
    model_.Clear();
    pending_.clear();
    SetStatus(QString());
}

void LineMonitor::NoteCommand(int command)
{
    if (command < 0 || !commands_.insert(command).second)
        return;
    // Sorted by number after "All commands".
    const int at = 1 + static_cast<int>(std::distance(commands_.begin(), commands_.find(command)));
    const std::string_view name = CommandName(command);
    QString text = QString::number(command);
    if (!name.empty())
        text += u' ' + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    commandFilter_->insertItem(at, text, command);
}

std::vector<int> LineMonitor::ExportRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(filter_.mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        for (int r = 0; r < model_.rowCount(); ++r)
            rows.push_back(r);
    return rows;
}

void LineMonitor::CopySelection()
{
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(filter_.mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    QStringList header;
    for (int c = 0; c < TraceRow::kColumnCount; ++c)
        header << model_.headerData(c, Qt::Horizontal).toString();
    lines << header.join(u'\t');
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < TraceRow::kColumnCount; ++c)
            cells << model_.Cell(r, c);
        lines << cells.join(u'\t');
    }
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    SetStatus(QStringLiteral("Copied %1 rows").arg(rows.size()));
}

bool LineMonitor::ExportCsv(const QString& path)
{
    std::vector<TraceRow> rows;
    for (int r : ExportRows())
        rows.push_back(model_.Row(r).row);
    const std::string csv = TraceRowsCsv(rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size())
        || !file.flush()) {
        SetStatus(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    SetStatus(QStringLiteral("Wrote %1 rows to %2").arg(rows.size()).arg(path));
    return true;
}

bool LineMonitor::ExportCapture(const QString& path)
{
    std::vector<const TraceEntry*> entries;
    for (int r : ExportRows())
        if (!model_.Row(r).row.cleared)
            entries.push_back(&model_.Row(r).entry);
    // Trace times count on the link's clock; the capture wants the time of day.
    const double wallMs
        = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    const CaptureResult result = WriteHartIpCapture(path.toStdString(), entries, wallMs - link_.NowMs());
    if (!result.ok) {
        SetStatus(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromStdString(result.error)));
        return false;
    }
    SetStatus(QStringLiteral("Wrote %1 frames to %2").arg(result.packets).arg(path));
    return true;
}

void LineMonitor::ExportTo(const QString& title, const QString& filter, bool capture)
{
    const QString path = QFileDialog::getSaveFileName(this, title, QString(), filter);
    if (path.isEmpty())
        return;
    if (capture)
        ExportCapture(path);
    else
        ExportCsv(path);
}

QString LineMonitor::StatusText() const
{
    return status_->text();
}

void LineMonitor::SetStatus(const QString& text)
{
    status_->setText(
        lost_ == 0 ? text : QStringLiteral("%1 entries went before they were shown. %2").arg(lost_).arg(text));
}

} // namespace lw
