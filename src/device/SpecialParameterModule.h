#pragma once

#include "CommandContext.h"
#include "Module.h"

#include <cstdint>
#include <span>
#include <string_view>

class QComboBox;
class QPushButton;

namespace lw {

// Four rows of "Module10-Special Parameter Setting": write protection (read with command 15,
// written with 192), alarm direction (15 and 135), display mode (165 and 134) and the
// software version (172).
class SpecialParameterModule : public Module {
    Q_OBJECT
public:
    explicit SpecialParameterModule(CommandContext& ctx);
    void Connect() override;

    void BTN_ReadProtectClick();
    void BTN_SetProtectClick();
    void BTN_ReadAlarmClick();
    void BTN_SetAlarmClick();
    void BTN_ReadDisplayClick();
    void BTN_SetDisplayClick();
    void BTN_ReadSoftVerClick();

    // "Ver1.5", "Ver0.1" or "Others" for the six version characters.
    static const char* VersionName(std::span<const std::uint8_t, 6> chars);

private:
    // One code list: its row i stands for codes[i]; field names the code in the replies and
    // the write.
    struct CodeList {
        QComboBox* list;
        std::span<const std::uint8_t> codes;
        QPushButton* write;
        std::string_view field;
    };

    // The list's row for a code read from the instrument, or -1.
    static int RowOf(const CodeList& row, std::uint32_t code);
    // Protection and display, the code the reply carries: an unknown code is logged and clears
    // the list; a known one is selected once the instrument reported success; a reply without
    // the code leaves the list. Write is disabled in every case.
    void ShowCode(const CodeList& row, const CommandReply& reply, const char* invalid, std::uint8_t command,
        const char* successText);
    // Sends the chosen row's code; without a chosen row nothing goes out.
    void WriteCode(const CodeList& row, std::uint8_t command, const char* successText, AfterRefusal refusal);

    CodeList protect_;
    CodeList alarm_;
    CodeList display_;
};

} // namespace lw
