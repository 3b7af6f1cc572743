#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QString;
class QWidget;

namespace lw {

// Locks and unlocks the module controls while a lengthy operation runs or after the link
// failed, and shows the alarm-current rows by window width. The lists are data: control
// names resolved once at construction.
class ModuleLocking {
public:
    // A control that sends a command only the transmitter maker's instruments take (its first
    // such command).
    struct MakerControl {
        const char* name;
        std::uint8_t command;
    };
    // Set on a control BlockMakerSpecific keeps disabled: nothing may enable it.
    static constexpr const char* kBlockedProperty = "makerSpecificBlocked";
    static std::span<const MakerControl> MakerSpecificControls();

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
    // Each maker-specific control whose command the instrument on line must not get (refusal
    // gives the words) is disabled, with the words as its tooltip, and stays so through
    // EnableModules and its row's edits; the others get their own tooltips back. True when a
    // control is blocked.
    bool BlockMakerSpecific(const std::function<std::optional<std::string>(int command)>& refusal);

private:
    std::vector<QWidget*> locked_;
    std::vector<QWidget*> enabled_;
    std::vector<QWidget*> alarmCurrent_;
    std::vector<QWidget*> makerSpecific_; // in the order of MakerSpecificControls()
    std::vector<QString> ownToolTips_;
};

} // namespace lw
