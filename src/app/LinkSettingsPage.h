#pragma once

#include <QObject>

namespace Ui {
class THart6Com;
}

namespace lw {

struct ConnectionState;
class Link;
class SettingsStore;

// The engineering page's link settings: master role, retry count and gap time, restored
// from the settings store at start and written back by their change handlers.
class LinkSettingsPage : public QObject {
    Q_OBJECT
public:
    LinkSettingsPage(Ui::THart6Com& ui, SettingsStore& settings, ConnectionState& state, Link& link);

    // Selects the stored master role and fills the two edits, writing nothing back.
    void Restore();
    // Index of the selected item of MasterRadioGrp: 0 primary, 1 secondary master.
    int MasterItemIndex() const;

    void MasterRadioGrpClick();
    void GapTimeEdtChange();
    void RepeatNumEdtChange();

signals:
    // PrimaryMaster may have changed: the link sets its timers for the role.
    void MasterRoleChanged();

private:
    Ui::THart6Com& ui_;
    SettingsStore& settings_;
    ConnectionState& state_;
    Link& link_;
};

} // namespace lw
