#pragma once

#include "Module.h"

class QLineEdit;

namespace lw {

class CommandContext;
class SettingsStore;

// The engineering page's link settings: master role, retry count, gap time and the HART-IP
// reply time-out, restored from the settings store at start and written back by their change
// handlers.
class LinkSettingsPage : public Module {
    Q_OBJECT
public:
    LinkSettingsPage(CommandContext& ctx, SettingsStore& settings);
    void Connect() override;

    // Selects the stored master role and fills the two edits, writing nothing back.
    void Restore();
    // Index of the selected item of MasterRadioGrp: 0 primary, 1 secondary master.
    int MasterItemIndex() const;

    void MasterRadioGrpClick();
    void GapTimeEdtChange();
    void RepeatNumEdtChange();
    void IpReplyTimeoutEdtChange();

private:
    SettingsStore& settings_;
    QLineEdit* ipReplyTimeoutEdt_; // below the gap time, for HART-IP ports only
};

} // namespace lw
