#pragma once

#include "FrameTrace.h"
#include "TraceModel.h"

#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace lw {

// Shows the rows whose command and direction are chosen; the marks where the trace was
// emptied always show.
class TraceFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // -1 for every command.
    void SetCommand(int command);
    void SetKind(std::optional<TraceKind> kind);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int command_ = -1;
    std::optional<TraceKind> kind_;
};

// "Line Monitor": the frame trace as it grows, one decoded row per entry, in a top-level
// window of its own that stays open beside `mainWindow` and closes with it. The trace tells it
// of new entries and it takes them in later from the event loop, so the link never waits for
// the view.
class LineMonitor : public QWidget, public TraceObserver {
    Q_OBJECT
public:
    // trace: the link's frame trace; nowMs: the link's clock, in which the trace counts.
    LineMonitor(FrameTrace& trace, std::function<double()> nowMs, QWidget* mainWindow = nullptr);
    ~LineMonitor() override;

    // Shows the window (or brings it to the front).
    void ShowMonitor();

    // Takes in the trace entries that came since the last time.
    void Sync();
    // While paused, new rows wait and the view stands still; they come in on resuming.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Empties the view (the trace itself is the link's).
    void ClearView();
    // The selected rows as tab-separated text with the header line, to the clipboard.
    void CopySelection();
    // The rows the filters show, or the selection when it holds several rows, written whole or
    // not at all (a file already there stays as it was when writing fails); false when the
    // file could not be written. The outcome shows in the status line.
    bool ExportCsv(const QString& path);
    bool ExportCapture(const QString& path);
    // "Export CSV..." and "Export Capture...": the save dialog, its title saying which rows go,
    // a file name with the date and time suggested, the extension added when left out.
    void ExportCsvTo();
    void ExportCaptureTo();

    TraceModel& Model() { return model_; }
    TraceFilter& Filter() { return filter_; }
    QTableView* Table() const { return table_; }
    QComboBox* CommandFilter() const { return commandFilter_; }
    QComboBox* DirectionFilter() const { return directionFilter_; }
    QString StatusText() const;
    // Entries the trace let go before the monitor took them in.
    std::uint64_t Lost() const { return lost_; }

    // TraceObserver
    void EntryAdded() override;
    void AboutToClear() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Deliver(std::vector<MonitorRow> rows);
    void NoteCommand(int command);
    enum class ExportKind { Csv, Capture };
    // The rows an export writes, copied so that rows arriving meanwhile change nothing.
    struct ExportRows {
        std::vector<MonitorRow> rows;
        bool selection = false; // the selected rows rather than all shown
    };
    ExportRows ChooseExportRows() const;
    bool Export(ExportKind kind, const QString& path, const ExportRows& rows);
    void ExportTo(ExportKind kind);
    void SetStatus(const QString& text);

    FrameTrace& trace_;
    std::function<double()> nowMs_;
    QWidget* mainWindow_;
    TraceModel model_;
    TraceFilter filter_;
    QTimer syncTimer_;
    std::uint64_t nextIndex_ = 0; // the Added() number of the next entry to take in
    std::uint64_t lost_ = 0;
    double originMs_ = 0;
    std::optional<double> previousEndMs_;
    bool paused_ = false;
    std::vector<MonitorRow> pending_;
    std::set<int> commands_;
    QString exportFolder_; // where the last export went

    QComboBox* commandFilter_ = nullptr;
    QComboBox* directionFilter_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace lw
