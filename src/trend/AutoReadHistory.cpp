/*
 * Keeps what outlasts each "Auto Read" cycle: the trend, a CSV recording and the device status
 * bar. Registered with the command context as an observer, it receives each completed cycle and
 * the end of the loop, appends the point to the trend and, while the recorder has a file open,
 * writes a row, with event rows marking where a run starts and ends. A write failure ends only the
 * recording and is reported through the log, the status bar and a non-modal box while the loop
 * goes on.
 */
#include "AutoReadHistory.h"

#include "ConnectionState.h"
#include "DeviceStatusBar.h"
#include "TrendWindow.h"
#include "ui_THart6Com.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace lw {

AutoReadHistory::AutoReadHistory(CommandContext& ctx, QWidget& window)
    : ctx_(ctx)
    , window_(window)
{
    // Parented to the main window, which deletes it under Qt's ownership, so no member here owns
    // it.
    statusBar_ = new DeviceStatusBar(ctx, &window);
    // Registered here and removed in the destructor, so the context holds this observer only while
    // it exists.
    ctx_.AddAutoReadObserver(*this);
    // The suggested file name carries the current UTC time as yyyyMMdd-HHmmss; a cancelled dialog
    // returns an empty path.
    askRecordingPath = [this] {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Record Auto Read"),
            QStringLiteral("autoread-%1.csv")
                .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"))),
            QStringLiteral("CSV files (*.csv);;All files (*)"));
    };
    // Another instrument, or the same one anew: the trend starts over.
    Ui::THart6Com& ui = ctx_.Form();
    for (QPushButton* button : { ui.BTN_Connect, ui.BTN_SearchAddr })
        connect(button, &QPushButton::clicked, this, [this] {
            if (trend_)
                trend_->Clear();
        });
}

AutoReadHistory::~AutoReadHistory()
{
    ctx_.RemoveAutoReadObserver(*this);
}

TrendWindow& AutoReadHistory::Trend()
{
    // Created with the first cycle or the first "View > Trend"; it collects while hidden and
    // draws only while shown.
    if (!trend_)
        trend_ = std::make_unique<TrendWindow>(&window_);
    return *trend_;
}

void AutoReadHistory::ShowTrend()
{
    TrendWindow& trend = Trend();
    trend.show();
    trend.raise();
    trend.activateWindow();
}

void AutoReadHistory::CycleCompleted(const AutoReadCycle& cycle)
{
    // Read once, so the trend point and the recorded row carry the same time.
    const QDateTime time = wallClock();
    Trend().Append({ time.toMSecsSinceEpoch(), cycle.primaryVariable, cycle.currentMa, false },
        QString::fromStdString(cycle.unit));
    // Taken before running_ is set, so only the first cycle of a run counts as first.
    const bool first = !running_;
    running_ = true;
    if (!recorder_.Recording())
        return;
    // The first cycle of a run says so, so that an outage shows in the file between the rows.
    if (first)
        RecordEvent(time, CycleRecorder::kStarted);
    // RecordEvent stops the recorder when its row fails, so recording is checked again before the
    // cycle row.
    if (!recorder_.Recording())
        return; // the event row failed
    std::string error;
    if (recorder_.Write(cycle, time.toString(Qt::ISODateWithMs).toStdString(), error))
        UpdateRecordingStatus();
    else
        RecordingFailed(error);
}

void AutoReadHistory::AutoReadEnded()
{
    if (trend_)
        trend_->MarkGap();
    // Only a run that completed a cycle has a start row, so only such a run gets an end row; a
    // dropped connection marks it as lost rather than stopped.
    if (running_ && recorder_.Recording())
        RecordEvent(wallClock(), ctx_.State().Connected ? CycleRecorder::kStopped : CycleRecorder::kLost);
    running_ = false;
}

void AutoReadHistory::RecordEvent(const QDateTime& time, const char* event)
{
    std::string error;
    if (!recorder_.WriteEvent(time.toString(Qt::ISODateWithMs).toStdString(), event, error))
        RecordingFailed(error);
}

void AutoReadHistory::DeviceStatusReceived(std::uint8_t status)
{
    statusBar_->ShowDeviceStatus(status);
}

void AutoReadHistory::RecordAutoRead()
{
    // Empty when no path function is set or the dialog was cancelled, and then nothing starts.
    const QString path = askRecordingPath ? askRecordingPath() : QString();
    if (!path.isEmpty())
        StartRecording(path);
}

bool AutoReadHistory::StartRecording(const QString& path)
{
    std::string error;
    if (!recorder_.Start(path.toStdString(), error)) {
        // Start leaves a recording in progress open when the new file fails, so a failure either
        // ends everything or only refuses the new path.
        if (!recorder_.Recording()) {
            RecordingFailed(error);
            return false;
        }
        // The recording in progress goes on in its own file.
        ShowRecordingProblem(QStringLiteral("Recording continues to %1. %2")
                                 .arg(QString::fromStdString(recorder_.Path()), QString::fromStdString(error)));
        UpdateRecordingStatus();
        return false;
    }
    // Start can succeed and still report that closing the previous file failed.
    if (!error.empty())
        ctx_.Log(QString::fromStdString(error)); // the previous file's last rows may be lost
    ctx_.Log(QStringLiteral("Recording Auto Read to %1").arg(path));
    UpdateRecordingStatus();
    return true;
}

void AutoReadHistory::StopRecording()
{
    if (!recorder_.Recording())
        return;
    // On failure RecordingFailed calls Stop again, which returns at once because the descriptor is
    // already closed.
    if (std::string error; !recorder_.Stop(error)) {
        RecordingFailed(error);
        return;
    }
    ctx_.Log(QStringLiteral("Recording stopped: %1 rows in %2")
                 .arg(recorder_.Rows())
                 .arg(QString::fromStdString(recorder_.Path())));
    UpdateRecordingStatus();
}

void AutoReadHistory::RecordingFailed(const std::string& error)
{
    // The recording ends; "Auto Read" goes on.
    std::string ignored;
    // The error already being reported is kept; any second one from closing is dropped.
    recorder_.Stop(ignored);
    UpdateRecordingStatus();
    ShowRecordingProblem(QStringLiteral("Recording stopped. %1").arg(QString::fromStdString(error)));
}

void AutoReadHistory::ShowRecordingProblem(const QString& text)
{
    ctx_.Log(text);
    statusBar_->ShowRecording(text);
    // Not modal: the monitoring loop keeps running underneath.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Recording"), text, QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("RecordingError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void AutoReadHistory::UpdateRecordingStatus()
{
    // Null until AddTrendMenus sets it, so a status update before then changes only the bar.
    if (stopRecordingAction)
        stopRecordingAction->setEnabled(recorder_.Recording());
    if (recorder_.Recording())
        statusBar_->ShowRecording(QStringLiteral("Recording to %1: %2 rows")
                                      .arg(QString::fromStdString(recorder_.Path()))
                                      .arg(recorder_.Rows()));
    else
        statusBar_->ShowRecording({});
}

void AddTrendMenus(QMenu& file, QMenu& view, AutoReadHistory& history)
{
    QAction* record = file.addAction(QStringLiteral("Record Auto Read…"));
    record->setObjectName(QStringLiteral("ActionRecordAutoRead"));
    QObject::connect(record, &QAction::triggered, &history, &AutoReadHistory::RecordAutoRead);
    QAction* stop = file.addAction(QStringLiteral("Stop Recording"));
    stop->setObjectName(QStringLiteral("ActionStopRecording"));
    // Nothing is recording yet; from here on UpdateRecordingStatus enables and disables it.
    stop->setEnabled(false);
    QObject::connect(stop, &QAction::triggered, &history, &AutoReadHistory::StopRecording);
    history.stopRecordingAction = stop;

    QAction* trend = view.addAction(QStringLiteral("Trend"));
    trend->setObjectName(QStringLiteral("ActionTrend"));
    trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(trend, &QAction::triggered, &history, &AutoReadHistory::ShowTrend);
}

} // namespace lw
