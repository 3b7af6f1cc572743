#pragma once

#include <QObject>

namespace Ui {
class THart6Com;
}

namespace lw {

// The "Debug" group: the access code that shows the engineering page.
class DebugPage : public QObject {
    Q_OBJECT
public:
    explicit DebugPage(Ui::THart6Com& ui)
        : ui_(ui)
    {
    }

    void Button2Click();

private:
    Ui::THart6Com& ui_;
};

} // namespace lw
