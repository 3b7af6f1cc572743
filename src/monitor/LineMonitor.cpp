/*
 * Implements the row filter and the monitor window that turns a growing frame trace into table
 * rows. The trace reports new entries through EntryAdded, which arms a single-shot timer whose
 * timeout runs Sync. Sync reads every entry from nextIndex_ up to the trace's Added() count,
 * describes each as a row, counts entries the trace dropped first as lost, and hands the rows to
 * Deliver. Deliver appends them to the model, or parks them in pending_ while paused. Exports
 * first copy the chosen rows, then build CSV or pcap bytes in memory and write them whole through
 * SaveWhole; every outcome goes to the status line, prefixed with the lost count once any entry
 * was lost.
 */
#include "LineMonitor.h"

#include "CaptureExport.h"
#include "FrameText.h"
#include "WholeFile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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
#include <string_view>

namespace lw {

// Re-runs filterAcceptsRow over the rows already in the model, so the new choice applies to old
// rows as well as new ones.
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

// Each test passes everything when unset: command_ -1 and an empty kind_ accept all rows. For
// example, command_ 3 with kind_ Request accepts only request rows of command 3. The cast holds
// because the constructor sets model_ as the source.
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
// How long EntryAdded lets new entries gather while the window is shown.
constexpr int kShownSyncIntervalMs = 500;

// Writes the export whole: a failed write (a full disk) leaves a file already there as it was.
// Empty on success, else the system's reason.
QString SaveWhole(const QString& path, std::string_view bytes)
{
    // encodeName gives the path in the file system's local encoding for the std::string file API.
    std::string error;
    return WriteWholeFile(QFile::encodeName(path).toStdString(), bytes, error) ? QString()
                                                                               : QString::fromStdString(error);
}

// Used with the Fixed resize mode below, so rows are never measured for their content.
constexpr int kRowHeight = 18;
// Starting widths of the columns, in the order of TraceRow's columns.
constexpr int kColumnWidths[TraceRow::kColumnCount]
    = { 70, 85, 110, 50, 75, 75, 45, 110, 280, 75, 150, 150, 260, 75, 150, 260 };
} // namespace

// A null parent with Qt::Window makes this a top-level window that mainWindow does not own;
// closing with it goes through eventFilter instead.
LineMonitor::LineMonitor(FrameTrace& trace, std::function<double()> nowMs, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window)
    , trace_(trace)
    , nowMs_(std::move(nowMs))
    , mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("LineMonitor"));
    setWindowTitle(QStringLiteral("Line Monitor"));
    resize(1100, 480);

    filter_.setSourceModel(&model_);
    // EntryAdded starts the timer only when it is idle, so a burst of entries costs one Sync.
    syncTimer_.setSingleShot(true);
    connect(&syncTimer_, &QTimer::timeout, this, &LineMonitor::Sync);

    commandFilter_ = new QComboBox(this);
    commandFilter_->setObjectName(QStringLiteral("CommandFilter"));
    // The item data is the command number, and -1 means every command; NoteCommand inserts the
    // real commands after this item.
    commandFilter_->addItem(QStringLiteral("All commands"), -1);
    commandFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(commandFilter_, &QComboBox::currentIndexChanged, this,
        [this] { filter_.SetCommand(commandFilter_->currentData().toInt()); });

    directionFilter_ = new QComboBox(this);
    directionFilter_->setObjectName(QStringLiteral("DirectionFilter"));
    directionFilter_->addItem(QStringLiteral("All directions"), -1);
    // Each item carries its TraceKind as an int, which the handler above turns back into the enum;
    // -1 becomes no kind filter.
    directionFilter_->addItem(QStringLiteral("Requests sent"), static_cast<int>(TraceKind::Request));
    directionFilter_->addItem(QStringLiteral("Frames received"), static_cast<int>(TraceKind::Reception));
    directionFilter_->addItem(QStringLiteral("Reply time-outs"), static_cast<int>(TraceKind::Timeout));
    directionFilter_->addItem(QStringLiteral("HART-IP session"), static_cast<int>(TraceKind::Session));
    connect(directionFilter_, &QComboBox::currentIndexChanged, this, [this] {
        const int kind = directionFilter_->currentData().toInt();
        filter_.SetKind(kind < 0 ? std::nullopt : std::optional(static_cast<TraceKind>(kind)));
    });

    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    pauseButton_->setCheckable(true);
    // A click and a direct SetPaused call end up in the same code, and the button stays in step
    // either way.
    connect(pauseButton_, &QPushButton::toggled, this, &LineMonitor::SetPaused);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    connect(clear, &QPushButton::clicked, this, &LineMonitor::ClearView);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("CopyButton"));
    connect(copy, &QPushButton::clicked, this, &LineMonitor::CopySelection);
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("ExportCsvButton"));
    connect(csv, &QPushButton::clicked, this, &LineMonitor::ExportCsvTo);
    auto* capture = new QPushButton(QStringLiteral("Export Capture..."), this);
    capture->setObjectName(QStringLiteral("ExportCaptureButton"));
    connect(capture, &QPushButton::clicked, this, &LineMonitor::ExportCaptureTo);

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
    // kColumnWidths must hold exactly kColumnCount widths, one per logical column.
    for (int c = 0; c < TraceRow::kColumnCount; ++c)
        table_->setColumnWidth(c, kColumnWidths[c]);
    // The decoded data come last in copies and exports, and beside the hex on screen.
    table_->horizontalHeader()->moveSection(TraceRow::kDecoded, TraceRow::kData + 1);
    // WidgetShortcut limits the Copy key to when the table itself has focus.
    auto* copyKey = new QShortcut(QKeySequence::Copy, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &LineMonitor::CopySelection);

    // New rows keep the view at the bottom when it was there, and leave it alone otherwise.
    auto* bar = table_->verticalScrollBar();
    // Shared so that both lambdas see one flag that outlives the constructor. The position is read
    // before the insertion, because afterwards the maximum has already grown.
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

    // Until the first search or connect, the trace began with the window.
    originMs_ = nowMs_();
    nextIndex_ = trace_.Added() - trace_.Size();
    // The destructor clears this observer again; Sync then fills the table with what the trace
    // already holds.
    trace_.SetObserver(this);
    Sync();
    // Only watches the main window; nothing changes when there is none.
    if (mainWindow_ != nullptr)
        mainWindow_->installEventFilter(this);
}

// The zero-delay check runs after the close event has been handled. If the main window ignored the
// close and stays visible, the monitor stays open.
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
    // The trace would otherwise call into a destroyed observer.
    trace_.SetObserver(nullptr);
}

void LineMonitor::ShowMonitor()
{
    // Taken in at once rather than waiting for the timer, so the window opens up to date.
    Sync();
    show();
    raise();
    activateWindow();
}

// While the timer is running, further entries change nothing. Hidden, the zero interval still
// defers the Sync to the event loop rather than running it inside the trace's call.
void LineMonitor::EntryAdded()
{
    // Shown, the table takes in new rows twice a second: each take-in repaints it, and more
    // often would cost the monitoring loop CPU time without anyone reading faster. Hidden,
    // rows come in at once, so exports and a later look find them.
    if (!syncTimer_.isActive())
        syncTimer_.start(isVisible() ? kShownSyncIntervalMs : 0);
}

// Takes in the entries still held before the trace lets them go, then adds the cleared mark with
// its time since the old origin. Later rows count from now, and the first of them gets no previous
// entry.
void LineMonitor::AboutToClear()
{
    Sync();
    const double now = nowMs_();
    MonitorRow mark;
    mark.row = TraceClearedRow(now - originMs_);
    std::vector<MonitorRow> rows;
    rows.push_back(std::move(mark));
    Deliver(std::move(rows));
    originMs_ = now;
    previousEndMs_.reset();
}

// Stopping the timer keeps a pending timeout from running a second, empty Sync.
void LineMonitor::Sync()
{
    syncTimer_.stop();
    const FrameTrace& trace = trace_;
    // The Added() number of the oldest entry the trace still holds. An index below it means those
    // entries were dropped unseen. For example, nextIndex_ 100, Added() 1200 and Size() 1000 give
    // first 200, 100 lost, and 1000 rows read from Entries()[0] on.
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
        MonitorRow row { DescribeTraceEntry(entry, originMs_, previousEndMs_ ? &previous : nullptr), entry };
        previousEndMs_ = entry.endMs;
        NoteCommand(row.row.command);
        rows.push_back(std::move(row));
    }
    Deliver(std::move(rows));
}

// While paused, pending_ keeps at most the model's capacity and drops the oldest rows first. With
// one row too many, the first row goes.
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

// setChecked emits toggled, which calls this again; that inner call does the work, and the outer
// one then stops at the paused_ check.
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
    // A moved-from vector has no guaranteed contents, hence the clear after it.
    model_.Append(std::move(pending_));
    pending_.clear();
    SetStatus(QString());
}

// The trace and nextIndex_ stay as they are, so only entries added after this show up. lost_ is
// not reset.
void LineMonitor::ClearView()
{
    Sync(); // what came so far is cleared too, not shown later
    model_.Clear();
    pending_.clear();
    SetStatus(QString());
}

// Negative numbers mean a row without a command; a failed insert means the command is already
// listed.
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

// Filter rows map to model rows and are sorted by model row, so an export follows the model's
// order whatever order the rows were selected in.
LineMonitor::ExportRows LineMonitor::ChooseExportRows() const
{
    // One selected row is where the eye rests, not a choice of what to export.
    ExportRows choice;
    std::vector<int> rows;
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    choice.selection = selected.size() > 1;
    if (choice.selection) {
        for (const QModelIndex& index : selected)
            rows.push_back(filter_.mapToSource(index).row());
        std::sort(rows.begin(), rows.end());
    } else {
        for (int r = 0; r < filter_.rowCount(); ++r)
            rows.push_back(filter_.mapToSource(filter_.index(r, 0)).row());
    }
    choice.rows.reserve(rows.size());
    for (int r : rows)
        choice.rows.push_back(model_.Row(r));
    return choice;
}

// Unlike the exports, even a single selected row is copied. The header and the cells use logical
// column order, and the text ends with a newline.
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
    return Export(ExportKind::Csv, path, ChooseExportRows());
}

bool LineMonitor::ExportCapture(const QString& path)
{
    return Export(ExportKind::Capture, path, ChooseExportRows());
}

// The CSV uses only each row's decoded form. The capture leaves out cleared marks, since their
// entry carries no traffic.
bool LineMonitor::Export(ExportKind kind, const QString& path, const ExportRows& choice)
{
    std::string bytes;
    QString written;
    if (kind == ExportKind::Csv) {
        std::vector<TraceRow> rows;
        rows.reserve(choice.rows.size());
        for (const MonitorRow& row : choice.rows)
            rows.push_back(row.row);
        bytes = TraceRowsCsv(rows);
        written = QStringLiteral("%1 rows").arg(rows.size());
    } else {
        std::vector<const TraceEntry*> entries;
        for (const MonitorRow& row : choice.rows)
            if (!row.row.cleared)
                entries.push_back(&row.entry);
        // Trace times count on the link's clock; the capture wants the time of day.
        const double wallMs
            = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
        // The offset is wall time minus link time, taken now, so an entry's link-clock start plus
        // the offset gives milliseconds since 1970.
        Capture capture = HartIpCapture(entries, wallMs - nowMs_());
        bytes = std::move(capture.bytes);
        written = QStringLiteral("%1 frames").arg(capture.packets);
    }
    if (const QString error = SaveWhole(path, bytes); !error.isEmpty()) {
        SetStatus(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    // Remembered only after a successful write, as the folder the next dialog opens in.
    exportFolder_ = QFileInfo(path).absolutePath();
    SetStatus(QStringLiteral("Wrote %1 to %2").arg(written, path));
    return true;
}

void LineMonitor::ExportCsvTo()
{
    ExportTo(ExportKind::Csv);
}

void LineMonitor::ExportCaptureTo()
{
    ExportTo(ExportKind::Capture);
}

void LineMonitor::ExportTo(ExportKind kind)
{
    const bool csv = kind == ExportKind::Csv;
    const QString extension = csv ? QStringLiteral("csv") : QStringLiteral("pcap");
    // Chosen before the dialog opens, so the rows the title names are the rows written, even if
    // more arrive while the dialog is up.
    const ExportRows choice = ChooseExportRows();
    const qsizetype count = static_cast<qsizetype>(choice.rows.size());
    const QString which = choice.selection ? QStringLiteral("the %1 selected rows").arg(count)
        : count == 1                       ? QStringLiteral("the 1 row shown")
                                           : QStringLiteral("the %1 rows shown").arg(count);
    const QString title = (csv ? QStringLiteral("Export CSV: ") : QStringLiteral("Export Capture: ")) + which;
    const QString name = QStringLiteral("line-monitor-%1.%2")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), extension);
    const QString folder = exportFolder_.isEmpty() ? QDir::homePath() : exportFolder_;

    QFileDialog dialog(this, title, QDir(folder).filePath(name),
        csv ? QStringLiteral("CSV files (*.csv)") : QStringLiteral("Capture files (*.pcap)"));
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    // A cancelled dialog writes nothing and leaves the status as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The system's own dialog may not add the extension itself.
    QString path = dialog.selectedFiles().constFirst();
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + extension;
    Export(kind, path, choice);
}

QString LineMonitor::StatusText() const
{
    return status_->text();
}

// Once any entry has been lost, every status message carries the count in front.
void LineMonitor::SetStatus(const QString& text)
{
    status_->setText(
        lost_ == 0 ? text : QStringLiteral("%1 entries went before they were shown. %2").arg(lost_).arg(text));
}

} // namespace lw
