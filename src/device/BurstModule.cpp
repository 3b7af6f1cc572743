#include "BurstModule.h"

#include "CommandContext.h"
#include "ui_THart6Com.h"

#include <algorithm>
#include <vector>

namespace lw {

BurstModule::BurstModule(CommandContext& ctx)
    : Module(ctx)
{
}

void BurstModule::Connect()
{
    connect(ui_.BTN_ReadLongTag, &QPushButton::clicked, this, &BurstModule::BTN_ReadLongTagClick);
    connect(ui_.BTN_WriteLongTag, &QPushButton::clicked, this, &BurstModule::BTN_WriteLongTagClick);
    connect(ui_.BTN_EnterBurst, &QPushButton::clicked, this, &BurstModule::BTN_EnterBurstClick);
    connect(ui_.BTN_ExitBurst, &QPushButton::clicked, this, &BurstModule::BTN_ExitBurstClick);
    for (QPushButton* button : { ui_.Command1Btn, ui_.Command2Btn, ui_.Command3Btn })
        connect(button, &QPushButton::clicked, this, [this, button] { CommandBtnClick(*button); });
    ConnectWriteRows({ { ui_.EDT_LongTag, ui_.BTN_WriteLongTag } });
}

void BurstModule::BTN_ReadLongTagClick()
{
    const auto reply = ctx_.Run(20);
    if (!reply)
        return;
    // All 32 characters, trailing blanks included, unless a zero byte ends the tag early.
    const auto tag = reply->fields.Text("long-tag");
    if (tag)
        ui_.EDT_LongTag->setText(QString::fromStdString(*tag));
    ctx_.ReportReadOutcome(*reply, 20, "Read long tag ok!", tag.has_value());
    ui_.BTN_WriteLongTag->setEnabled(false);
}

void BurstModule::BTN_WriteLongTagClick()
{
    // One byte per character, padded with blanks to 32; a character beyond the one-byte range
    // has no byte to go as.
    const QString tag = ui_.EDT_LongTag->text().left(kLongTagBytes);
    if (std::any_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() > 0xFF; })) {
        ctx_.Log("Long tag character not allowed!");
        return;
    }
    const auto reply = ctx_.Run(22, { { "long-tag", tag.toStdString() } });
    if (!reply)
        return;
    ctx_.ReportOutcome(*reply, 22, "Set long tag ok!");
    ui_.BTN_WriteLongTag->setEnabled(false);
}

bool BurstModule::BurstsByMessage() const
{
    const auto& origin = ctx_.Session().Origin();
    return origin && origin->universalRevision >= 7 && !origin->MadeByTransmitterMaker();
}

Fields BurstModule::ForMessageZero(Fields values) const
{
    if (BurstsByMessage())
        values.Set("burst-message", 0u);
    return values;
}

void BurstModule::BTN_EnterBurstClick()
{
    // The indicator and both buttons follow the burst bit of the reply.
    if (const auto reply = ctx_.Run(109, ForMessageZero({ { "burst-mode", 1u } })))
        ctx_.ReportOutcome(*reply, 109, "Enter burst mode!");
}

void BurstModule::BTN_ExitBurstClick()
{
    if (!BurstsByMessage()) {
        if (const auto reply = ctx_.Run(109, { { "burst-mode", 0u } }))
            ctx_.ReportOutcome(*reply, 109, "Exit burst mode!");
        return;
    }
    // Every message that bursts is ended, not message 0 alone (which is ended whatever it
    // does, as for an older instrument). Message 0's configuration tells how many there are;
    // an instrument that does not tell has one.
    std::vector<std::uint32_t> ending { 0 };
    const auto first = ctx_.Run(105, { { "burst-message", 0u } });
    if (!first)
        return;
    const std::uint32_t count = first->responseCode == 0 ? first->fields.Uint("burst-messages").value_or(1) : 1;
    for (std::uint32_t m = 1; m < count && m <= 0xFF; ++m) {
        const auto reply = ctx_.Run(105, { { "burst-message", m } }, Line::AsIs);
        if (!reply)
            return;
        if (reply->responseCode == 0 && reply->fields.Uint("burst-mode").value_or(0) != 0)
            ending.push_back(m);
    }
    for (const std::uint32_t m : ending) {
        const auto reply = ctx_.Run(109, { { "burst-mode", 0u }, { "burst-message", m } }, Line::AsIs);
        if (!reply)
            return;
        // One outcome line: the first refusal, or the success of the last.
        if (reply->responseCode != 0 || m == ending.back()) {
            ctx_.ReportOutcome(*reply, 109, "Exit burst mode!");
            if (reply->responseCode != 0)
                return;
        }
    }
}

void BurstModule::CommandBtnClick(const QPushButton& button)
{
    const int tag = button.property("tag").toInt();
    const auto reply = ctx_.Run(108, ForMessageZero({ { "burst-command", static_cast<std::uint32_t>(tag) } }));
    if (!reply)
        return;
    const char* text = tag == 1 ? "Set command 1# ok!" : tag == 2 ? "Set command 2# ok!" : "Set command 3# ok!";
    ctx_.ReportOutcome(*reply, 108, text);
}

} // namespace lw
