#pragma once

#include "Module.h"

namespace lw {

class CommandContext;
class SettingsStore;

// The engineering page's link settings: master role, retry count and gap time, restored
// from the settings store at start and written back by their change handlers.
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

private:
    SettingsStore& settings_;
};

} // namespace lw
