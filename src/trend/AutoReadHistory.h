#pragma once

#include "CommandContext.h"
#include "CycleRecorder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace lw {

class DeviceStatusBar;
class TrendWindow;

// What the window keeps of the "Auto Read" loop: the trend, the recording to CSV and the
// device status bar. Watches the loop through the door and the search and connect buttons
// (a new instrument clears the trend).
class AutoReadHistory : public QObject, public AutoReadObserver {
    Q_OBJECT
public:
    // window: the main window, parent of the status bar and the trend.
    AutoReadHistory(CommandContext& ctx, QWidget& window);
    ~AutoReadHistory() override;

    DeviceStatusBar& StatusBar() { return *statusBar_; }
    TrendWindow& Trend();
    const CycleRecorder& Recorder() const { return recorder_; }

    // The file "File > Record Auto Read..." records to; the save dialog unless replaced.
    std::function<QString()> askRecordingPath;

    void ShowTrend();
    // Starts recording to path (replacing a recording in progress); false with the message
    // shown when the file cannot be created, a recording in progress then going on.
    bool StartRecording(const QString& path);
    void StopRecording();
    void RecordAutoRead(); // asks for the path, then StartRecording

    // AutoReadObserver
    void CycleCompleted(const AutoReadCycle& cycle) override;
    void AutoReadEnded() override;

    void DeviceStatusReceived(std::uint8_t status);

    // The wall clock in UTC, read when a cycle completes: each row and trend point takes the
    // time of its own cycle, so a suspend or a clock step moves no other row. Tests replace it.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTimeUtc(); };

    QAction* stopRecordingAction = nullptr; // enabled while recording

private:
    void RecordingFailed(const std::string& error);
    // In the log, the status bar and a message box that does not stop the loop.
    void ShowRecordingProblem(const QString& text);
    // Writes an event row; a failure ends the recording as a failed cycle row does.
    void RecordEvent(const QDateTime& time, const char* event);
    void UpdateRecordingStatus();

    CommandContext& ctx_;
    QWidget& window_;
    DeviceStatusBar* statusBar_ = nullptr;
    std::unique_ptr<TrendWindow> trend_;
    CycleRecorder recorder_;
    // A run of the loop has completed a cycle and not ended yet.
    bool running_ = false;
};

// Adds "Record Auto Read...", "Stop Recording" to the window's File menu and "Trend" (Ctrl+T)
// to its View menu.
void AddTrendMenus(QMenu& file, QMenu& view, AutoReadHistory& history);

} // namespace lw
