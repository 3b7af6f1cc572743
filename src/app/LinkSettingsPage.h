#pragma once

#include "Module.h"

namespace Ui {
class THart6Com;
}

namespace lw {

struct ConnectionState;
class Link;
class SettingsStore;

// The engineering page's link settings: master role, retry count and gap time, restored
// from the settings store at start and written back by their change handlers.
class LinkSettingsPage : public Module {
    Q_OBJECT
public:
    LinkSettingsPage(Ui::THart6Com& ui, SettingsStore& settings, ConnectionState& state, Link& link);
    void Connect() override;

    // Selects the stored master role and fills the two edits, writing nothing back.
    void Restore();
    // Index of the selected item of MasterRadioGrp: 0 primary, 1 secondary master.
    int MasterItemIndex() const;

    void MasterRadioGrpClick();
    void GapTimeEdtChange();
    void RepeatNumEdtChange();

private:
    Ui::THart6Com& ui_;
    SettingsStore& settings_;
    ConnectionState& state_;
    Link& link_;
};

} // namespace lw
