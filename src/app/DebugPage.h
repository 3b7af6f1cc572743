#pragma once

#include "Module.h"

namespace Ui {
class THart6Com;
}

namespace lw {

// The "Debug" group: the access code that shows the engineering page.
class DebugPage : public Module {
    Q_OBJECT
public:
    explicit DebugPage(Ui::THart6Com& ui)
        : ui_(ui)
    {
    }
    void Connect() override;

    void Button2Click();
    // The number-conversion tab: HART float hex text to decimal and back.
    void HARTEdtChange();
    void Float2EdtChange();

private:
    Ui::THart6Com& ui_;
};

} // namespace lw
