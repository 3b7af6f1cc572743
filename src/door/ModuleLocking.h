#pragma once

#include <span>
#include <vector>

class QWidget;

namespace lw {

// Locks and unlocks the module controls while a lengthy operation runs or after the link
// failed, and shows the alarm-current rows by window width. The lists are data: control
// names resolved once at construction.
class ModuleLocking {
public:
    // Every control DisableModules disables, module by module.
    static std::span<const char* const> LockedNames();
    // The controls of LockedNames that EnableModules leaves disabled: the port search,
    // "Set Addr.", "Stop Read" and every write button.
    static std::span<const char* const> KeptDisabledNames();
    // The alarm-current row of Module 12, shown only at window width 1105.
    static std::span<const char* const> AlarmCurrentNames();
    static constexpr int kAlarmCurrentWidth = 1105;

    // Throws std::logic_error naming the first control not found under root.
    explicit ModuleLocking(const QWidget& root);

    void DisableModules();
    void EnableModules();
    void UpdateAlarmCurrentVisibility(int windowWidth);

private:
    std::vector<QWidget*> locked_;
    std::vector<QWidget*> enabled_;
    std::vector<QWidget*> alarmCurrent_;
};

} // namespace lw
