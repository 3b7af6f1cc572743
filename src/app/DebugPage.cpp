/*
 * Wires the debug group: an access-code check that shows or hides the engineering page, and two
 * edits that convert between HART float hex text and decimal text on every change.
 */
#include "DebugPage.h"

#include "NumberConversion.h"
#include "TrimBlanks.h"
#include "ui_THart6Com.h"

namespace lw {

void DebugPage::Connect()
{
    connect(ui_.Button2, &QPushButton::clicked, this, &DebugPage::Button2Click);
    connect(ui_.HARTEdt, &QLineEdit::textChanged, this, &DebugPage::HARTEdtChange);
    connect(ui_.Float2Edt, &QLineEdit::textChanged, this, &DebugPage::Float2EdtChange);
}

void DebugPage::Button2Click()
{
    // Blanks are trimmed before the comparison; any other text hides the page again.
    ui_.PageControl1->setVisible(TrimBlanks(ui_.PasswordEdt->text()) == QStringLiteral("63846384"));
}

void DebugPage::HARTEdtChange()
{
    const std::string text = ui_.HARTEdt->text().toStdString();
    ui_.FloatEdt->setText(QString::fromStdString(HartHexToDecimalText(text)));
}

void DebugPage::Float2EdtChange()
{
    // Text that is not a number leaves the output as it was.
    if (const auto hex = DecimalTextToHartHex(ui_.Float2Edt->text().toStdString()))
        ui_.HART2Edt->setText(QString::fromStdString(*hex));
}

} // namespace lw
