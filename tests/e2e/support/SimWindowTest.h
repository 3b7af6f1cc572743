#pragma once

#include "HartSimProcess.h"
#include "RealTimePlatform.h"
#include "RequestWatch.h"

#include "Link.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {

// The real window and the termios port in real time against a hart-sim process on a
// pseudo-terminal; the port search finds the simulator's link. Outcomes and final values are
// asserted, never an exact frame sequence: a retry on a slow line is no failure, and the
// link's counters are recorded with each test so retries can be seen in the results.
class SimWindowTest : public ::testing::Test {
protected:
    explicit SimWindowTest(std::vector<std::string> simArgs = { "--pressure", "25" })
        : sim(HART_SIM_PATH, std::move(simArgs))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(sim.WaitForLink());
        // The port search looks for simulator links in this process's runtime folder.
        ::setenv("XDG_RUNTIME_DIR", sim.RuntimeDir().c_str(), 1);
        window = std::make_unique<THart6Com>(platform);
        window->show();
    }
    void TearDown() override
    {
        if (window) {
            const auto& stats = window->GetLink().TransactionStats();
            RecordProperty("attempts", static_cast<int>(stats.attempts));
            RecordProperty("failed_attempts", static_cast<int>(stats.failedAttempts));
        }
    }
    Ui::THart6Com& ui() { return window->Form(); }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Search Comm, Open Comm, Search Addr.
    void FindAndConnect()
    {
        Click(ui().BTN_FindCom);
        // The simulator's link comes before the machine's own serial ports.
        ASSERT_EQ(ui().COMBO_FindCom->currentText().toStdString(), sim.LinkPath());
        Click(ui().BTN_OpenCom);
        ASSERT_EQ(ui().BTN_OpenCom->text(), QStringLiteral("Close Comm"));
        Click(ui().BTN_SearchAddr);
        ASSERT_TRUE(window->State().Connected);
    }

    // The log lines other than request echoes.
    QStringList Messages() const
    {
        QStringList out;
        for (const QString& line : window->Form().Memo1->toPlainText().split(u'\n'))
            if (!line.isEmpty() && !line.contains(QStringLiteral("*FF")))
                out << line;
        return out;
    }
    // Runs an action on an empty log; the lines it wrote, request echoes left out.
    QStringList Messages(const std::function<void()>& action)
    {
        ui().Memo1->clear();
        action();
        return Messages();
    }

    // Runs "Auto Read" for the given number of cycles: "Stop Read" is clicked while the last
    // cycle's command 1 is on the line, so the loop ends once that cycle is through. The
    // commands sent, in order (a retried request repeats its command).
    std::vector<int> AutoReadCycles(int cycles)
    {
        int begun = 0;
        int last = -1;
        RequestWatch watch(*window, [&](const RequestWatch::Request& r) {
            if (r.command == 1 && last != 1 && ++begun == cycles)
                QTimer::singleShot(0, window.get(), [this] { Click(ui().BTN_StopAutoRead); });
            last = r.command;
        });
        Click(ui().BTN_AutoRead);
        return watch.Commands();
    }

    HartSimProcess sim;
    RealTimePlatform platform;
    std::unique_ptr<THart6Com> window;
};

// The commands in the order sent, a retried request's repeats folded into one.
inline std::vector<int> WithoutRepeats(const std::vector<int>& commands)
{
    std::vector<int> out;
    for (int c : commands)
        if (out.empty() || out.back() != c)
            out.push_back(c);
    return out;
}

} // namespace lw::test
