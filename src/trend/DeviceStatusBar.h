#pragma once

#include <QStatusBar>

#include <cstdint>
#include <optional>

class QLabel;
class QToolButton;

namespace lw {

class CommandContext;

// The window's status bar: the device status indicator, which follows the field-device
// status byte of every reply and says when no instrument is on line, and the recording state.
// A click on the indicator while the instrument reports "More status available" reads
// command 48 and logs its bytes.
class DeviceStatusBar : public QStatusBar {
    Q_OBJECT
public:
    DeviceStatusBar(CommandContext& ctx, QWidget* parent);

    void ShowDeviceStatus(std::uint8_t status);
    // No instrument on line: no status to show until the next reply brings one.
    void ShowNoInstrument();
    void ShowRecording(const QString& text);

    std::optional<std::uint8_t> DeviceStatus() const { return status_; }
    QToolButton* Indicator() const { return indicator_; }
    QLabel* Recording() const { return recording_; }

    // Command 48 into the log; does nothing unless "More status available" is set.
    void ReadAdditionalStatus();

private:
    CommandContext& ctx_;
    QToolButton* indicator_ = nullptr;
    QLabel* recording_ = nullptr;
    std::optional<std::uint8_t> status_;
};

} // namespace lw
