#pragma once

#include "InstrumentWindow.h"

#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <vector>

namespace lw::test {

using Bytes = std::vector<std::uint8_t>;

// The window on line with the simulated transmitter for the range, sensor-trim and loop-test
// modules, with what every one of their tests asserts: the request that reached the
// instrument, the log and the conversion dialogs.
class CalibrationTest : public InstrumentWindowTest {
protected:
    // Connects with the instrument showing its pressures in `unitCode`; a code outside the
    // pressure table leaves the tool's unit at its first entry (inH2O).
    void ConnectInUnit(std::uint8_t unitCode)
    {
        StartWindow();
        instrument->State().pvUnit = unitCode;
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        Reset();
        platform.dialogs.clear();
    }

    // Log lines other than request echoes, empty lines left out.
    QStringList Messages() const
    {
        QStringList out;
        for (const QString& line : MessageLines())
            if (!line.isEmpty())
                out << line;
        return out;
    }

    // The one request since the last Reset(): its command and data; nothing when none went out.
    void ExpectSent(std::optional<int> command, const Bytes& data = {})
    {
        const auto requests = instrument->Requests();
        if (!command) {
            EXPECT_TRUE(requests.empty()) << "command " << int { requests.front().command };
            return;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, *command);
        EXPECT_TRUE(requests[0].longFrame);
        EXPECT_EQ(requests[0].data, data);
    }

    static QString ConversionError(const char* text)
    {
        return QStringLiteral("Error|'%1' is not a valid floating point value").arg(QString::fromUtf8(text));
    }

    static void SetText(QLineEdit* edit, const char* text) { edit->setText(QString::fromUtf8(text)); }

    // The instrument goes silent: one attempt, the reconnect question answered No, then the
    // common failure path (port closed, modules locked, "Search Comm" enabled) and no outcome
    // line. The command was sent and nothing else.
    void ExpectFailurePath(QPushButton* button, int command)
    {
        SCOPED_TRACE(button->objectName().toStdString());
        ui().RepeatNumEdt->setText(QStringLiteral("1"));
        Reset();
        platform.dialogs.clear();
        instrument->InjectFault(FaultKind::Silence);
        Press(button);

        EXPECT_EQ(instrument->Commands(), std::vector<int> { command });
        EXPECT_EQ(platform.dialogs, std::vector<QString> { kTipsCaption + u'|' + kReconnectText });
        EXPECT_FALSE(instrument->IsOpen());
        EXPECT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Open Comm"));
        EXPECT_TRUE(ui().BTN_FindCom->isEnabled());
        for (QWidget* locked : { static_cast<QWidget*>(ui().BTN_AutoRead), static_cast<QWidget*>(ui().BTN_ReadRange),
                 static_cast<QWidget*>(ui().BTN_ReadTrimValue), static_cast<QWidget*>(ui().BTN_FixCurrent) })
            EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'/').toStdString();
    }
};

} // namespace lw::test
