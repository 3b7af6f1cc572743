#pragma once

#include "CommandContext.h"
#include "ForwardingPort.h"
#include "Link.h"
#include "SimulatedPort.h"
#include "THart6Com.h"
#include "TestPlatform.h"
#include "ui_THart6Com.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lw::test {

// The real window on a simulated transmitter and a virtual clock. Configure `config` (and
// stored settings through `platform`) before StartWindow(); then open the port, connect or
// search, click, and assert the log, the controls and the frames the instrument received.
class InstrumentWindowTest : public ::testing::Test {
protected:
    static constexpr const char* kPortName = "/dev/ttyUSB0";

    void StartWindow()
    {
        instrument = std::make_unique<SimulatedPort>(platform.clock, config);
        platform.portFactory = [this] { return std::make_unique<ForwardingPort>(*instrument); };
        platform.candidates = { kPortName };
        platform.openable = { kPortName };
        window = std::make_unique<THart6Com>(platform);
        window->show();
    }

    Ui::THart6Com& ui() { return window->Form(); }
    Link& link() { return window->GetLink(); }

    // "Search Comm" then "Open Comm".
    void OpenPort()
    {
        QTest::mouseClick(ui().BTN_FindCom, Qt::LeftButton);
        QTest::mouseClick(ui().BTN_OpenCom, Qt::LeftButton);
        ASSERT_TRUE(instrument->IsOpen());
    }

    // Opens the port and brings the instrument on line with the given button.
    void OpenAndClick(QWidget* button)
    {
        OpenPort();
        instrument->ClearWrites();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Opens the port and connects at polling address 0; the log and the recorded frames start
    // empty.
    void Connect()
    {
        StartWindow();
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        Reset();
    }
    // Empties the log and the instrument's record of what it received.
    void Reset()
    {
        ui().Memo1->clear();
        instrument->ClearWrites();
    }
    // The handler runs as a click would run it, whether or not the button is enabled now.
    static void Press(QPushButton* button) { emit button->clicked(); }

    QStringList LogLines() const { return window->Form().Memo1->toPlainText().split(u'\n'); }
    // Log lines that are not request echoes (echoes look like "5*FF8226...").
    QStringList MessageLines() const
    {
        QStringList out;
        for (const QString& line : LogLines())
            if (!line.contains(QStringLiteral("*FF")))
                out << line;
        return out;
    }

    TransmitterConfig config;
    TestPlatform platform;
    std::unique_ptr<SimulatedPort> instrument;
    std::unique_ptr<THart6Com> window;
};

} // namespace lw::test
