#pragma once

// The window on the simulated transmitter for the rows of "Module9-Common Parameter Setting",
// with a port that can make the instrument answer with a given response code or fall silent
// from a given request on.
#include "InstrumentWindow.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <vector>

namespace lw::test {

// The simulated instrument, as the window sees it, with two faults a test can arm: every reply
// carries `replyCode` as its response code (the check byte amended to match), and once
// `answeredBeforeSilence` more requests have been written (when not negative), no request
// gets a reply.
class FaultyInstrumentPort : public ForwardingPort {
public:
    FaultyInstrumentPort(
        SimulatedPort& target, const std::optional<std::uint8_t>& replyCode, int& answeredBeforeSilence)
        : ForwardingPort(target)
        , target_(target)
        , replyCode_(replyCode)
        , answeredBeforeSilence_(answeredBeforeSilence)
    {
    }

    int Write(const std::uint8_t* data, std::size_t count) override
    {
        if (answeredBeforeSilence_ == 0)
            target_.InjectFault(FaultKind::Silence);
        else if (answeredBeforeSilence_ > 0)
            --answeredBeforeSilence_;
        return ForwardingPort::Write(data, count);
    }

    bool ReadByte(std::uint8_t& byte) override
    {
        if (!ForwardingPort::ReadByte(byte))
            return false;
        // Long replies only: delimiter, five address bytes, command, byte count, response code.
        if (at_ < 0) {
            if (byte == 0x86 && previousWasPreamble_)
                at_ = 0;
            previousWasPreamble_ = byte == 0xFF;
            return true;
        }
        ++at_;
        if (at_ == 7) {
            byteCount_ = byte;
        } else if (at_ == 8) {
            original_ = byte;
            if (replyCode_)
                byte = *replyCode_;
        } else if (at_ == 8 + byteCount_) {
            if (replyCode_)
                byte = static_cast<std::uint8_t>(byte ^ original_ ^ *replyCode_);
            at_ = -1;
            previousWasPreamble_ = false;
        }
        return true;
    }

private:
    SimulatedPort& target_;
    const std::optional<std::uint8_t>& replyCode_;
    int& answeredBeforeSilence_;
    int at_ = -1; // position in the reply after its delimiter, -1 while between replies
    bool previousWasPreamble_ = false;
    int byteCount_ = 0;
    std::uint8_t original_ = 0;
};

// Every change of a widget's enabled state while it lives, in order.
class EnabledHistory : public QObject {
public:
    explicit EnabledHistory(QWidget* widget)
        : widget_(widget)
    {
        widget->installEventFilter(this);
    }
    std::vector<bool> states;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::EnabledChange)
            states.push_back(widget_->isEnabled());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
};

class CommonParameterTest : public InstrumentWindowTest {
protected:
    // Connects through the faulty port; the log and the recorded frames start empty.
    void ConnectFaultable()
    {
        StartWindow();
        platform.portFactory
            = [this] { return std::make_unique<FaultyInstrumentPort>(*instrument, replyCode, answeredBeforeSilence); };
        // One attempt a transaction, so a silent instrument costs one request.
        ui().RepeatNumEdt->setText(QStringLiteral("1"));
        OpenAndClick(ui().BTN_Connect);
        ASSERT_TRUE(window->State().Connected);
        platform.dialogs.clear();
        Reset();
    }
    // The next `answered` requests get their replies, those after them none.
    void SilenceAfter(int answered) { answeredBeforeSilence = answered; }

    // A selection the user makes in a list.
    static void Pick(QComboBox* list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    std::vector<int> Commands() const { return instrument->Commands(); }
    std::vector<std::uint8_t> LastData() const
    {
        const auto requests = instrument->Requests();
        return requests.empty() ? std::vector<std::uint8_t> {} : requests.back().data;
    }

    // The common failure path has run: the port is closed and the modules are locked.
    void ExpectCommFailure()
    {
        EXPECT_EQ(platform.dialogs, std::vector<QString> { kTipsCaption + u'|' + kReconnectText });
        EXPECT_FALSE(instrument->IsOpen());
        EXPECT_TRUE(ui().BTN_FindCom->isEnabled());
        EXPECT_FALSE(ui().BTN_AutoRead->isEnabled());
    }

    // The button pressed on an instrument that has fallen silent: one request, no outcome
    // line, the failure path, the button locked with the rest.
    void ExpectSilentFailure(QPushButton* button, int command)
    {
        Reset();
        SilenceAfter(0);
        Press(button);
        SilenceAfter(-1);
        EXPECT_EQ(Commands(), std::vector<int> { command });
        EXPECT_TRUE(MessageLines().isEmpty() || MessageLines() == QStringList { "" });
        ExpectCommFailure();
        EXPECT_FALSE(button->isEnabled());
    }

    std::optional<std::uint8_t> replyCode;
    int answeredBeforeSilence = -1;
};

} // namespace lw::test
