#include "DebugPage.h"

#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

void DebugPage::Button2Click()
{
    ui_.PageControl1->setVisible(TrimBlanks(ui_.PasswordEdt->text()) == QStringLiteral("63846384"));
}

} // namespace lw
